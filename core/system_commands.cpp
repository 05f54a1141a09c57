#include "core/system_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace mirvex::syscmd {

namespace {

struct Row {
  std::string_view name;
  Command command;
};

Run osascript(std::string script) { return Run{OSASCRIPT, {"-e", std::move(script)}}; }

Run toggle_default(std::string_view domain_and_key, bool restart_finder) {
  std::string script = fmt::format(
      "{}; [ \"$(defaults read $d $k 2>/dev/null)\" = 1 ] && v=false || v=true; defaults write $d $k -bool $v",
      domain_and_key);
  if (restart_finder) script += "; killall Finder";
  return Run{SH, {"-c", std::move(script)}};
}

const std::vector<Row>& table() {
  static const std::vector<Row> rows{
      {"mute", osascript("set volume output muted not (output muted of (get volume settings))")},
      {"volume0", osascript("set volume output volume 0")},
      {"volume25", osascript("set volume output volume 25")},
      {"volume50", osascript("set volume output volume 50")},
      {"volume75", osascript("set volume output volume 75")},
      {"volume100", osascript("set volume output volume 100")},
      {"volumeup", osascript("set volume output volume ((output volume of (get volume settings)) + 6.25)")},
      {"volumedown", osascript("set volume output volume ((output volume of (get volume settings)) - 6.25)")},
      {"appearance",
       osascript(
           "tell application \"System Events\" to tell appearance preferences to set dark mode to not dark mode")},
      {"ejectdisks", osascript("tell application \"Finder\" to eject (every disk whose ejectable is true)")},
      {"opentrash", osascript("tell application \"Finder\" to (open trash) & activate")},
      {"emptytrash", osascript("tell application \"Finder\" to empty trash")},
      {"logout", osascript("tell application \"loginwindow\" to «event aevtlogo»")},
      {"shutdown", osascript("tell application \"loginwindow\" to «event aevtrsdn»")},
      {"restart", osascript("tell application \"loginwindow\" to «event aevtrrst»")},
      {"sleep", Run{PMSET, {"sleepnow"}}},
      {"displaysleep", Run{PMSET, {"displaysleepnow"}}},
      {"screensaver", Run{OPEN, {"-a", "ScreenSaverEngine"}}},
      {"hiddenfiles", toggle_default("d=com.apple.finder k=AppleShowAllFiles", true)},
      {"stagemanager", toggle_default("d=com.apple.WindowManager k=GloballyEnabled", false)},
      {"lock", Lock{}},
      {"showdesktop", ShowDesktop{}},
      {"playpause", MediaKey{PLAY_PAUSE}},
      {"nexttrack", MediaKey{NEXT_TRACK}},
      {"previoustrack", MediaKey{PREVIOUS_TRACK}},
      {"hideothers", Apps{"hideothers"}},
      {"unhideall", Apps{"unhideall"}},
      {"quitothers", Apps{"quitothers"}},
      {"quitall", Apps{"quitall"}},
      {"restartfront", Apps{"restartfront"}},
  };
  return rows;
}

}  // namespace

std::optional<Command> command(std::string_view name) {
  for (const Row& r : table())
    if (r.name == name) return r.command;
  return std::nullopt;
}

std::optional<std::string> name_of(std::string_view program, const std::vector<std::string>& args) {
  for (const Row& r : table())
    if (const Run* run = std::get_if<Run>(&r.command); run && run->program == program && run->args == args)
      return std::string(r.name);
  return std::nullopt;
}

const std::vector<std::string_view>& names() {
  static const std::vector<std::string_view> out = [] {
    std::vector<std::string_view> n;
    for (const Row& r : table()) n.push_back(r.name);
    return n;
  }();
  return out;
}

std::string reopen_script(Pid pid) {
  return fmt::format("while kill -0 {} 2>/dev/null; do sleep 0.1; done; open \"$0\"", pid);
}

}  // namespace mirvex::syscmd
