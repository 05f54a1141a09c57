// The mirvex program: reads MIRVEX_STDERR, dispatches the first argument, and otherwise
// starts the application on the chosen backend (MIRVEX_SIM=<scenario> for the simulated
// desktop).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/app.h"
#include "app/cli.h"
#include "app/diagnostics.h"
#include "app/diagnostics_focus.h"
#include "app/focus.h"
#include "app/hyper.h"
#include "app/menu.h"
#include "app/qt_main_queue.h"
#include "app/settings.h"
#include "app/shots.h"
#include "app/takeover.h"
#include "core/log.h"
#include "sys/port.h"

namespace {

using namespace mirvex;

// The Qt application; without an X display Qt draws on its off-screen platform.
struct QtApp {
  int argc = 1;
  char* argv[4] = {nullptr, nullptr, nullptr, nullptr};  // Qt keeps them for its lifetime
  std::unique_ptr<QApplication> app;

  explicit QtApp(char* program) {
    argv[0] = program;  // only the program name and the platform: Qt must not consume our arguments
    // The panel must be an X11 window the backend can stack and shape, also under XWayland. An
    // argument rather than QT_QPA_PLATFORM, which the programs mirvex launches would inherit.
    if (!std::getenv("QT_QPA_PLATFORM")) {
      static char platform_flag[] = "-platform", xcb[] = "xcb", offscreen[] = "offscreen";
      argv[argc++] = platform_flag;
      argv[argc++] = std::getenv("DISPLAY") ? xcb : offscreen;
    }
    app = std::make_unique<QApplication>(argc, argv);
    // A background program: closing its settings window must not end it.
    app->setQuitOnLastWindowClosed(false);
  }
};

// The main queue and the backend, installed as the system port.
struct Platform {
  std::unique_ptr<QtMainQueue> queue;
  std::unique_ptr<sys::Backend> backend;

  // False (after printing why) when no backend is available.
  bool open() {
    queue = std::make_unique<QtMainQueue>();
    sys::Selected selected = sys::select_backend(*queue, std::getenv("MIRVEX_SIM"));
    if (!selected.backend) {
      std::fprintf(stderr, "mirvex: %s\n", selected.error.c_str());
      return false;
    }
    backend = std::move(selected.backend);
    if (backend->name() == "x11" && std::getenv("WAYLAND_DISPLAY"))
      log::log("launch: XWayland session: only X11 windows can be switched");
    sys::install(*backend, *queue);
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  log::init_from_env();
  const cli::Command command = cli::parse(argc, argv);
  switch (command.kind) {
    case cli::Kind::Help: cli::print_help(std::cout); return 0;
    case cli::Kind::Version:
      std::cout << "mirvex " << cli::version() << "\nsettings library: " << settings::locate().value_or("not found")
                << "\n";
      return 0;
    default: break;
  }
  if (auto why = cli::unsupported_session(command.kind, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                          std::getenv("MIRVEX_SIM"))) {
    std::fprintf(stderr, "mirvex: %s\n", why->c_str());
    return 1;
  }
  QtApp qt(argv[0]);
  if (command.kind == cli::Kind::ShotPanel) {  // fixed demonstration data: no backend needed
    const std::string dir = cli::shot_dir(command.operand());
    return shots::panel(QString::fromStdString(dir)) == 0 ? 0 : 1;
  }
  if (command.kind == cli::Kind::ShotSettings) {  // the library draws from the preferences alone
    settings::shoot(cli::shot_dir(command.operand()));
    return 0;
  }
  // Never destroyed: the restore guards (the exit handler, signal handlers, the fatal-error
  // hook) use the port until the process ends. The threads of the application (its
  // `Services`) and of `--focus` have ended before the command returns.
  static Platform* const platform = new Platform;
  if (!platform->open()) return 1;
  switch (command.kind) {
    case cli::Kind::Restore:
      restore_system_switcher();
      takeover::restore_saved();
      hyper::map(0);  // the first use of the key-mapping tool puts back a key a killed run left remapped
      return 0;
    case cli::Kind::ScreenAccess: return sys::port().capture_preflight() ? 0 : 1;
    case cli::Kind::LoginItem:
      if (!menu::login_on()) menu::toggle_login();
      std::printf("launch at login: %s\n", menu::login_on() ? "true" : "false");
      return 0;
    case cli::Kind::Focus: {
      const std::vector<std::string> words(command.args.begin() + 1, command.args.end());
      focus::Focuser focuser;  // its thread ends with this scope
      if (auto fatal = diagnostics::focus_command(focuser, words, std::cout,
                                                  [](int status) { QCoreApplication::exit(status); })) {
        std::fprintf(stderr, "%s\n", fatal->c_str());
        return 1;
      }
      return QCoreApplication::exec();
    }
    case cli::Kind::Dump:
      if (auto fatal = diagnostics::dump(std::cout)) {
        std::fprintf(stderr, "%s\n", fatal->c_str());
        return 1;
      }
      return 0;
    case cli::Kind::ShotPanelLive: {
      const std::string dir = cli::shot_dir(command.operand());
      return shots::panel_live(QString::fromStdString(dir)) == 0 ? 0 : 1;
    }
    case cli::Kind::Bench: return run(true, command.args);
    case cli::Kind::Run:
    case cli::Kind::ShotPanel:
    case cli::Kind::Help:
    case cli::Kind::Version:
    case cli::Kind::ShotSettings: break;
  }
  return run(false, command.args);
}
