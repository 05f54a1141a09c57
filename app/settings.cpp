#include "app/settings.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <filesystem>

#include "app/app.h"
#include "app/apps.h"
#include "app/look_preview.h"
#include "app/menu.h"
#include "app/settings_preview.h"
#include "app/state.h"
#include "core/defaults.h"
#include "core/prefs.h"
#include "sys/port.h"

namespace mirvex::settings {

namespace {

// The program's activation state around the library's windows; main thread only. The program
// runs as an accessory; while a library window is open it counts as a regular application.
struct Shell {
  bool regular = false;
  std::optional<Pid> front;  // the application in front before a library window opened
};
Shell& shell() {
  static Shell s;
  return s;
}

// The library's thread: the one of the process's QApplication (also where --shot-settings
// runs, with no port installed).
void require_main_thread() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) sys::stop("settings::show must run on the main thread");
}

std::string exe_dir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) sys::stop("settings: cannot find the running program");
  return exe.parent_path().string();
}

template <class F>
bool bind_one(void* handle, const char* name, F& slot, std::string& missing) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  if (!slot && missing.empty()) missing = std::string(name) + " missing";
  return slot != nullptr;
}

// Opening a library window: the program becomes a regular application, saves its record.
void open(State& s) {
  require_main_thread();
  Shell& sh = shell();
  if (!sh.regular) {
    const Pid front = apps::frontmost_pid();
    if (front >= 0 && front != sys::port().self_pid()) sh.front = front;
    sh.regular = true;
  }
  prefs::save(s.defaults, s.settings);
  s.settings_window_open = true;
}

// The look preview's two functions, handed over before each window opens.
void give_previews(const Library& l) {
  l.set_preview(look_preview::preview_provider);
  l.set_live(look_preview::live_layout);
}

}  // namespace

std::vector<std::string> candidates(const std::string& dir) {
  std::vector<std::string> out{(std::filesystem::path(dir) / "../lib/mirvex" / LIBRARY_FILE).lexically_normal()};
#ifdef MIRVEX_SETTINGS_BUILD_LIBRARY
  out.emplace_back(MIRVEX_SETTINGS_BUILD_LIBRARY);
#endif
  return out;
}

std::optional<std::string> locate() {
  std::error_code ec;
  for (const std::string& p : candidates(exe_dir()))
    if (std::filesystem::is_regular_file(p, ec)) return p;
  return std::nullopt;
}

std::variant<Library, std::string> bind(const std::vector<std::string>& paths) {
  void* handle = nullptr;
  for (const std::string& p : paths)
    if ((handle = dlopen(p.c_str(), RTLD_LAZY | RTLD_LOCAL))) break;
  if (!handle) return std::string(LIBRARY_FILE) + " not found";
  Library l;
  std::string missing;
  bind_one(handle, "mirvex_settings_show", l.show, missing);
  bind_one(handle, "mirvex_onboarding_show", l.onboarding, missing);
  bind_one(handle, "mirvex_set_preview", l.set_preview, missing);
  bind_one(handle, "mirvex_set_live", l.set_live, missing);
  bind_one(handle, "mirvex_debug_listen", l.debug_listen, missing);
  bind_one(handle, "mirvex_settings_shoot", l.shoot, missing);
  bind_one(handle, "mirvex_updater_start", l.updater_start, missing);
  if (!missing.empty()) return missing;
  return l;
}

namespace {
const Library* LIB = nullptr;  // filled once on the main thread, never unloaded
}

const Library& lib() {
  if (!LIB) {
    require_main_thread();
    std::variant<Library, std::string> bound = settings::bind(candidates(exe_dir()));
    if (auto* why = std::get_if<std::string>(&bound)) sys::stop(*why);
    LIB = new Library(std::get<Library>(bound));
  }
  return *LIB;
}

bool loaded() { return LIB != nullptr; }

// The library is called from the main queue, never while the caller holds the State: its
// windows' events (a minimised window restored, say) reach the program's own handlers, which
// take the State themselves.
void show(State& s) {
  const Library& l = lib();
  open(s);
  sys::main_queue().post([&l] {
    give_previews(l);
    l.show(changed, closed);
  });
}

void onboard(State& s) {
  const Library& l = lib();
  open(s);
  sys::main_queue().post([&l] {
    give_previews(l);
    l.onboarding(changed, closed);
  });
}

void debug_listen() {
  require_main_thread();
  const Library& l = lib();
  give_previews(l);
  l.debug_listen(changed, closed);
}

void shoot(const std::string& dir) {
  if (dir.find('\0') != std::string::npos) sys::stop("--shot-settings: the directory contains a NUL byte");
  Defaults defaults;
  prefs::save(defaults, prefs::load(defaults));
  lib().set_preview(preview_view);
  lib().shoot(dir.c_str());
}

namespace {

// The library stores the user's login-item choice under `login` (the first-run guide's "Open at
// login"); the login item itself is the program's to register.
void follow_login_choice() {
  if (!has_state()) return;
  std::optional<bool> want;
  with_state([&](State& s) {
    if (s.defaults.has("login")) want = s.defaults.boolean("login");
  });
  if (want && *want != menu::login_on()) menu::toggle_login();
}

}  // namespace

void changed(int32_t code) {
  follow_login_choice();
  settings_changed(code);
}

void closed() {
  require_main_thread();
  Shell& sh = shell();
  sh.regular = false;
  if (sh.front) sys::port().app_activate(*sh.front);
  sh.front.reset();
  if (!has_state()) return;  // the run loop has ended
  with_state([](State& s) {
    s.settings_window_open = false;
    s.settings_preview_code.reset();
    if (!s.session_active()) fire(s.hooks.panel_hide);
  });
}

}  // namespace mirvex::settings
