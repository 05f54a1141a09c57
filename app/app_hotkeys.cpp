#include "app/app_hotkeys.h"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "app/apps.h"
#include "app/snapshot.h"
#include "app/summon.h"
#include "app/ws.h"
#include "core/entry_list.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/overloaded.h"
#include "core/system_commands.h"

namespace mirvex {

namespace {

constexpr std::string_view SETTINGS_URL = "x-apple.systempreferences:";
constexpr std::string_view FILE_URL = "file://";
constexpr std::string_view FINDER = "com.apple.finder";
// The system-defined event of a media key: subtype 8, flags and data1 0xA00 down, 0xB00 up.
constexpr int16_t MEDIA_SUBTYPE = 8;
constexpr uint64_t MEDIA_DOWN = 0xA00, MEDIA_UP = 0xB00;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string first_text(const std::vector<Item>& items) {
  return items.empty() ? std::string("None") : "Some(" + to_string(items.front().entry) + ")";
}

void open_app(State& s, const std::string& bundle_id, size_t position) {
  sys::Backend& port = sys::port();
  // One application may run as several processes (every xterm window has its own): all of
  // them are its windows, the first one found names it.
  std::vector<Pid> pids;
  for (const sys::AppInfo& a : port.running_apps())
    if (a.bundle_id == bundle_id && !a.terminated) pids.push_back(a.pid);
  if (pids.empty()) {
    if (std::optional<std::string> path = port.app_path_for_bundle_id(bundle_id)) port.open_url(*path);
    else log::log(fmt::format("app hotkey: {} is not installed", bundle_id));
    return;
  }

  const Pid pid = pids.front();
  const Pid front = apps::frontmost_pid();
  const bool in_front = std::find(pids.begin(), pids.end(), front) != pids.end();
  const size_t slot = s.settings.shortcuts.size() + position;
  const std::optional<Session>& session = s.switcher.session();
  if (session && session->slot != slot) return;

  const bool open = session.has_value();
  std::vector<Item> items = app_entries(s, pids);
  const auto windows = std::count_if(items.begin(), items.end(),
                                     [](const Item& i) { return std::holds_alternative<entry::Window>(i.entry); });
  log::log(fmt::format("app hotkey: {} pid={} front={} windows={} open={} first={}", bundle_id, pid, front, windows,
                       open, first_text(items)));
  if (open || windows > 1) {
    if (!open) {
      s.app_list_pids = pids;
      s.app_list = std::move(items);
    }
    on_input(s, in::AppHotkey{in_front, slot}, std::chrono::steady_clock::now());
    s.app_list.reset();
    return;
  }

  s.app_list_pids.clear();
  s.app_list.reset();
  if (items.empty()) {
    port.app_activate(in_front ? front : pid);
    return;
  }
  const Entry& first = items.front().entry;
  const auto* window = std::get_if<entry::Window>(&first);
  if (in_front && window && !window->minimized) {
    for (const Pid p : pids) port.app_hide(p);
    return;
  }
  fire(s.hooks.focus, first, [](bool ok) { log::log(fmt::format("app hotkey: focus ok={}", ok)); });
}

// Applications the commands over all applications consider: regular ones other than this
// process.
std::vector<sys::AppInfo> regular_apps() {
  std::vector<sys::AppInfo> out;
  const Pid self = sys::port().self_pid();
  for (sys::AppInfo& a : sys::port().running_apps())
    if (a.policy == sys::Policy::Regular && a.pid != self) out.push_back(std::move(a));
  return out;
}

}  // namespace

void app_hotkey(size_t position) {
  with_state([position](State& s) { app_hotkey(s, position); });
}

void app_hotkey(State& s, size_t position) {
  if (position >= s.settings.appHotkeys.size()) return;
  const std::string target = s.settings.appHotkeys[position].bundleId;
  if (starts_with(target, syscmd::PREFIX)) {
    system_command(std::string_view(target).substr(syscmd::PREFIX.size()));
  } else if (starts_with(target, SETTINGS_URL) || starts_with(target, FILE_URL)) {
    sys::port().open_url(target);
  } else {
    open_app(s, target, position);
  }
}

std::vector<Item> app_entries(State& s, const std::vector<Pid>& pids) {
  snapshot(s);
  ListContext cx;
  if (!s.settings.shortcuts.empty()) {
    const Shortcut& first = s.settings.shortcuts.front();
    cx.shortcut.enabled = first.enabled;
    cx.shortcut.hold = first.hold;
    cx.shortcut.key = first.key;
    cx.shortcut.order = first.order;
    cx.shortcut.style = first.style;
    cx.shortcut.size = first.size;
  }
  cx.shortcut.spaces = SpacesFilter::All;
  cx.shortcut.screens = 0;
  cx.shortcut.windowless = 0;
  cx.shortcut.minimized = 0;
  cx.shortcut.hidden = 0;
  cx.shortcut.fullscreen = 0;
  cx.shortcut.apps = 0;
  cx.visible_spaces = ws::visible_spaces();
  cx.user_spaces = ws::user_spaces();
  cx.front_pid = pids.empty() ? -1 : pids.front();
  cx.own_pid = sys::port().self_pid();
  std::vector<Item> items;
  for (Entry& e : list(s.model, cx)) {
    const Pid pid = entry_pid(e);
    if (std::find(pids.begin(), pids.end(), pid) == pids.end()) continue;
    auto app = s.model.apps.find(pid);
    items.push_back(Item{std::move(e), app == s.model.apps.end() ? std::string() : app->second.name});
  }
  return items;
}

std::vector<Item> app_hotkey_items(State& s) {
  if (s.app_list) return std::exchange(s.app_list, std::nullopt).value();
  return s.app_list_pids.empty() ? std::vector<Item>{} : app_entries(s, s.app_list_pids);
}

void system_command(std::string_view name) {
  const std::optional<syscmd::Command> command = syscmd::command(name);
  if (!command) {
    log::log(fmt::format("app hotkey: unknown command {}", name));
    return;
  }
  std::visit(Overloaded{
                 [](const syscmd::Run& r) { spawn(r.program, r.args); },
                 [](const syscmd::Lock&) { lock_screen(); },
                 [](const syscmd::ShowDesktop&) { show_desktop(); },
                 [](const syscmd::MediaKey& m) { media_key(m.key); },
                 [](const syscmd::Apps& a) { apps_command(a.name); },
             },
             *command);
}

void apps_command(std::string_view name) {
  sys::Backend& port = sys::port();
  const Pid front = apps::frontmost_pid();
  const std::vector<sys::AppInfo> apps = regular_apps();
  auto finder = [](const sys::AppInfo& a) { return a.bundle_id == FINDER; };
  if (name == "unhideall") {
    for (const sys::AppInfo& a : apps) port.app_unhide(a.pid);
  } else if (name == "hideothers") {
    for (const sys::AppInfo& a : apps)
      if (a.pid != front) port.app_hide(a.pid);
  } else if (name == "quitothers") {
    for (const sys::AppInfo& a : apps)
      if (a.pid != front && !finder(a)) port.app_terminate(a.pid);
  } else if (name == "quitall") {
    for (const sys::AppInfo& a : apps)
      if (!finder(a)) port.app_terminate(a.pid);
  } else if (name == "restartfront") {
    auto it = std::find_if(apps.begin(), apps.end(), [front](const sys::AppInfo& a) { return a.pid == front; });
    if (it == apps.end() || finder(*it) || !it->bundle_path) return;
    port.app_terminate(front);
    spawn(syscmd::SH, {"-c", syscmd::reopen_script(front), *it->bundle_path});
  }
}

void media_key(int key) {
  const int64_t code = int64_t{key} << 16;
  sys::port().post_system_defined(MEDIA_SUBTYPE, MEDIA_DOWN, code | int64_t{MEDIA_DOWN}, -1);
  sys::port().post_system_defined(MEDIA_SUBTYPE, MEDIA_UP, code | int64_t{MEDIA_UP}, -1);
}

// Both functions are loaded where they are used, from the port's record.
void lock_screen() {
  const sys::PrivateFunctions p = sys::port().private_functions();
  if (!p.SACLockScreenImmediate) {
    log::log("app hotkey: SACLockScreenImmediate missing");
    return;
  }
  p.SACLockScreenImmediate();
}

void show_desktop() {
  const sys::PrivateFunctions p = sys::port().private_functions();
  if (!p.CoreDockSendNotification) {
    log::log("app hotkey: CoreDockSendNotification missing");
    return;
  }
  p.CoreDockSendNotification("com.apple.showdesktop.awake", 0);
}

bool spawn(const std::string& program, const std::vector<std::string>& args) {
  if (sys::port().spawn(program, args, nullptr)) return true;
  log::log(fmt::format("app hotkey: {} failed: {}", program, "it could not be started"));
  return false;
}

}  // namespace mirvex
