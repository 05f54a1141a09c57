#include "app/cli.h"

#include <fmt/format.h>

#include <filesystem>
#include <ostream>
#include <system_error>

#include "core/defaults.h"
#include "core/log.h"
#include "sys/port.h"

namespace mirvex::cli {

namespace {

struct Flag {
  std::string_view name;
  Kind kind;
  std::string_view operands;  // as the usage shows them
  std::string_view does;
};
// The order of the usage.
constexpr Flag FLAGS[] = {
    {"--help", Kind::Help, "", "print this help and exit"},
    {"-h", Kind::Help, "", "the same as --help"},
    {"--version", Kind::Version, "", "print the version and where the settings library is, then exit"},
    {"--dump", Kind::Dump, "", "print the window model and the entry lists of every shortcut, then exit"},
    {"--focus", Kind::Focus, "<wid> [pid]", "bring one window to the front and report how it went"},
    {"--bench", Kind::Bench, "", "time summoning the panel on the current desktop and print the figures"},
    {"--shot-panel", Kind::ShotPanel, "<dir>", "render the panel's pictures (every style, light and dark) to <dir>"},
    {"--shot-panel-live", Kind::ShotPanelLive, "<dir>",
     "show the real panel in a screen corner of the X display, photograph it to <dir> and print each file"},
    {"--shot-settings", Kind::ShotSettings, "<dir>", "render the settings window's panes (light and dark) to <dir>"},
    {"--login-item", Kind::LoginItem, "", "make sure mirvex starts at login, print whether it does, and exit"},
    {"--screen-access", Kind::ScreenAccess, "", "exit 0 when window pictures may be taken, 1 otherwise"},
    {"--restore", Kind::Restore, "",
     "give the desktop's own switcher shortcuts back (after mirvex was killed) and exit"},
};

}  // namespace

Command parse(int argc, const char* const* argv) {
  Command c;
  for (int i = 1; i < argc; ++i) c.args.emplace_back(argv[i] ? argv[i] : "");
  if (c.args.empty()) return c;
  for (const Flag& f : FLAGS)
    if (c.args.front() == f.name) c.kind = f.kind;
  return c;
}

std::string_view version() { return MIRVEX_VERSION; }

void print_help(std::ostream& out) {
  out << "Usage: mirvex [flag [operands]]\n"
         "       mirvex [-key value]...\n\n"
         "A keyboard-driven window switcher for X11 desktops. Without a flag mirvex starts and\n"
         "keeps running: hold Super and press Tab to switch windows.\n\nFlags (only the first argument):\n";
  for (const Flag& f : FLAGS) {
    const std::string head = f.operands.empty() ? std::string(f.name) : fmt::format("{} {}", f.name, f.operands);
    out << fmt::format("  {:<26}{}\n", head, f.does);
  }
  out << fmt::format(
      "\nPreference arguments:\n"
      "  -key value                override a stored preference for this run only (mirvex -delayMs 0)\n\n"
      "Files:\n"
      "  {}/{}.plist\n"
      "                            the preferences (an XML property list; see mirvex(1) for the keys)\n\n"
      "Environment:\n"
      "  DISPLAY                   the X display to switch windows on\n"
      "  XDG_CONFIG_HOME           where the preferences folder is (default ~/.config)\n"
      "  MIRVEX_STDERR             when set, the log is also written to standard error\n"
      "  MIRVEX_SIM                a scenario file: run on the simulated desktop instead of X11\n",
      Defaults::folder().string(), BUNDLE_ID);
}

std::optional<std::string> unsupported_session(Kind kind, const char* display, const char* wayland, const char* sim) {
  const auto set = [](const char* v) { return v && *v; };
  if (kind == Kind::ShotPanel || kind == Kind::ShotSettings || set(sim) || set(display) || !set(wayland)) return std::nullopt;
  return std::string(
      "this is a Wayland session without an X server; mirvex switches X11 windows and needs an X11 session "
      "(choose one at the login screen)");
}

std::string shot_dir(const std::optional<std::string_view>& dir) {
  if (!dir || dir->empty()) sys::stop("--shot-* <dir>");
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(*dir), ec);
  if (ec || !std::filesystem::is_directory(std::filesystem::path(*dir), ec))
    sys::stop("cannot create the shot directory");
  return std::string(*dir);
}

}  // namespace mirvex::cli
