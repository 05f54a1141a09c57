#include "ui/recent_apps.h"

#include <glib.h>

#include <filesystem>
#include <memory>

#include "core/text.h"

namespace mirvex::lib {

namespace {

void note(std::map<std::string, int64_t>& uses, std::string key, int64_t when) {
  if (key.empty()) return;
  int64_t& at = uses[text::lower(key)];
  at = std::max(at, when);
}

// The program of a recorded command line ("'gedit %u'" → "gedit").
std::string program_of(std::string_view exec) {
  std::string first;
  for (char c : exec) {
    if (c == '\'' || c == '"') continue;
    if (c == ' ') {
      if (!first.empty()) break;
      continue;
    }
    first += c;
  }
  return std::filesystem::path(first).filename().string();
}

}  // namespace

std::map<std::string, int64_t> read_last_used() {
  std::map<std::string, int64_t> uses;
  const std::string path = std::string(g_get_user_data_dir()) + "/recently-used.xbel";
  std::unique_ptr<GBookmarkFile, void (*)(GBookmarkFile*)> file(g_bookmark_file_new(), g_bookmark_file_free);
  if (!g_bookmark_file_load_from_file(file.get(), path.c_str(), nullptr)) return uses;
  gsize n = 0;
  gchar** uris = g_bookmark_file_get_uris(file.get(), &n);
  for (gsize i = 0; i < n; ++i) {
    gsize apps_n = 0;
    gchar** apps = g_bookmark_file_get_applications(file.get(), uris[i], &apps_n, nullptr);
    for (gsize a = 0; apps && a < apps_n; ++a) {
      gchar* exec = nullptr;
      guint count = 0;
      GDateTime* stamp = nullptr;
      if (g_bookmark_file_get_application_info(file.get(), uris[i], apps[a], &exec, &count, &stamp, nullptr) && stamp) {
        const int64_t when = g_date_time_to_unix(stamp);
        note(uses, apps[a], when);
        if (exec) note(uses, program_of(exec), when);
      }
      g_free(exec);
    }
    g_strfreev(apps);
  }
  g_strfreev(uris);
  return uses;
}

std::optional<int64_t> last_used(const std::map<std::string, int64_t>& uses, const InstalledApp& app) {
  const std::string id = text::lower(app.id.toStdString());
  const size_t dot = id.rfind('.');
  for (const std::string& key :
       {id, dot == std::string::npos ? std::string() : id.substr(dot + 1), text::lower(app.name.toStdString())})
    if (auto it = uses.find(key); !key.empty() && it != uses.end()) return it->second;
  return std::nullopt;
}

}  // namespace mirvex::lib
