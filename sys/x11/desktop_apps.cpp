#include "sys/x11/desktop_apps.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace mirvex::sys::x11 {

namespace {

constexpr auto RELOAD_AFTER = std::chrono::seconds(1);

struct GFree {
  void operator()(void* p) const { g_free(p); }
};
struct Unref {
  void operator()(void* p) const { g_object_unref(p); }
};
using GText = std::unique_ptr<char, GFree>;

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

bool same_text(std::string_view a, std::string_view b) { return !a.empty() && lower(a) == lower(b); }

std::string id_of(GAppInfo* info) {
  const char* id = g_app_info_get_id(info);
  std::string out = id ? id : "";
  if (out.size() > 8 && out.ends_with(".desktop")) out.resize(out.size() - 8);
  return out;
}

std::optional<DesktopApp> describe(GDesktopAppInfo* d) {
  GAppInfo* info = G_APP_INFO(d);
  DesktopApp app;
  app.id = id_of(info);
  const char* name = g_app_info_get_name(info);
  const char* file = g_desktop_app_info_get_filename(d);
  if (app.id.empty() || !name || !file) return std::nullopt;
  app.name = name;
  app.path = file;
  if (const char* cls = g_desktop_app_info_get_startup_wm_class(d)) app.wm_class = cls;
  if (const char* exe = g_app_info_get_executable(info))
    if (GText found{g_find_program_in_path(exe)}) app.executable = found.get();
  return app;
}

// The entries GIO lists. Called without our mutex: GIO guards its own cache of desktop-file
// folders (any thread may list them), and a scan of the folders can take long enough to hold
// up every lookup behind it.
std::vector<DesktopApp> read_apps() {
  std::vector<DesktopApp> apps;
  // Entries that should not be shown (NoDisplay, Hidden, other desktops only) are left out, as
  // a launcher leaves them out.
  GList* all = g_app_info_get_all();
  for (GList* l = all; l; l = l->next) {
    GAppInfo* info = G_APP_INFO(l->data);
    if (G_IS_DESKTOP_APP_INFO(info) && g_app_info_should_show(info))
      if (auto app = describe(G_DESKTOP_APP_INFO(info))) apps.push_back(std::move(*app));
  }
  g_list_free_full(all, g_object_unref);
  return apps;
}

}  // namespace

void DesktopApps::load(std::unique_lock<std::mutex>& lock, bool force) {
  // One reader at a time; the others wait for its list rather than use an old or empty one.
  loaded_cv_.wait(lock, [this] { return !loading_; });
  const auto now = std::chrono::steady_clock::now();
  if (loaded_ && (!force || now - loaded_at_ < RELOAD_AFTER)) return;
  loading_ = true;
  lock.unlock();
  std::vector<DesktopApp> apps = read_apps();
  lock.lock();
  apps_ = std::move(apps);
  loaded_ = true;
  loaded_at_ = now;
  loading_ = false;
  loaded_cv_.notify_all();
}

template <class Match>
std::optional<DesktopApp> DesktopApps::find(Match match) {
  std::unique_lock lock(mu_);
  for (const bool force : {false, true}) {
    load(lock, force);
    for (const DesktopApp& a : apps_)
      if (match(a)) return a;
  }
  return std::nullopt;
}

std::vector<InstalledApp> DesktopApps::installed() {
  std::unique_lock lock(mu_);
  load(lock, false);
  std::vector<InstalledApp> out;
  for (const DesktopApp& a : apps_) out.push_back(InstalledApp{a.id, a.name, a.path});
  return out;
}

std::optional<DesktopApp> DesktopApps::for_client(const std::optional<std::string>& gtk_app_id,
                                                  const std::optional<std::string>& klass,
                                                  const std::optional<std::string>& instance) {
  const std::string cls = klass.value_or(""), inst = instance.value_or("");
  if (cls.empty() && inst.empty() && !gtk_app_id) return std::nullopt;
  if (auto named = find([&](const DesktopApp& a) {
        return (gtk_app_id && a.id == *gtk_app_id) ||
               (!a.wm_class.empty() && (a.wm_class == cls || a.wm_class == inst));
      }))
    return named;
  return find([&](const DesktopApp& a) { return same_text(cls, a.id) || same_text(inst, a.id); });
}

std::optional<DesktopApp> DesktopApps::by_id(std::string_view id) {
  if (id.empty()) return std::nullopt;
  return find([&](const DesktopApp& a) { return a.id == id; });
}

std::optional<DesktopApp> DesktopApps::for_path(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::string stem = std::filesystem::path(path).filename().string();
  if (stem.ends_with(".app")) stem.resize(stem.size() - 4);
  if (auto exact = find([&](const DesktopApp& a) { return a.path == path || a.executable == path; })) return exact;
  return find([&](const DesktopApp& a) {
    const std::string_view last = std::string_view(a.id).substr(a.id.rfind('.') + 1);
    return same_text(stem, a.id) || same_text(stem, last) || same_text(stem, a.name);
  });
}

bool DesktopApps::launch(const std::string& desktop_file) {
  std::unique_ptr<GDesktopAppInfo, Unref> info{g_desktop_app_info_new_from_filename(desktop_file.c_str())};
  if (!info) return false;
  GError* error = nullptr;
  const bool ok = g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

bool DesktopApps::open_uri(const std::string& uri) {
  GError* error = nullptr;
  const bool ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

}  // namespace mirvex::sys::x11
