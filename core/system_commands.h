// The built-in system commands an app hotkey can name ("system:<name>"): what each one does,
// in the home platform's terms. The application runs them through the system port; a backend
// on another platform recognises the command lines of this table and carries out its own
// counterpart (docs/platform.md lists them).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/types.h"

namespace mirvex::syscmd {

// The prefix of an app-hotkey target that names a system command.
inline constexpr std::string_view PREFIX = "system:";

inline constexpr const char* OSASCRIPT = "/usr/bin/osascript";
inline constexpr const char* PMSET = "/usr/bin/pmset";
inline constexpr const char* OPEN = "/usr/bin/open";
inline constexpr const char* SH = "/bin/sh";

// Media key numbers of the system-defined event.
inline constexpr int PLAY_PAUSE = 16, NEXT_TRACK = 17, PREVIOUS_TRACK = 18;

// A program started with its arguments (never through a shell, except the fixed scripts that
// are themselves the argument of "/bin/sh" "-c").
struct Run {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const Run&) const = default;
};
struct Lock {
  bool operator==(const Lock&) const = default;
};
struct ShowDesktop {
  bool operator==(const ShowDesktop&) const = default;
};
struct MediaKey {
  int key = 0;
  bool operator==(const MediaKey&) const = default;
};
// One of the commands over all running applications (`apps_command`).
struct Apps {
  std::string name;
  bool operator==(const Apps&) const = default;
};
using Command = std::variant<Run, Lock, ShowDesktop, MediaKey, Apps>;

// The command a name stands for; none for a name not in the table.
std::optional<Command> command(std::string_view name);

// The name whose command line is `program` with `args`, for a backend that maps the table to
// its own platform; none for any other command line.
std::optional<std::string> name_of(std::string_view program, const std::vector<std::string>& args);

// Every name of the table, in its order.
const std::vector<std::string_view>& names();

// The script that waits for `pid` to end and then opens the bundle given as "$0".
std::string reopen_script(Pid pid);

}  // namespace mirvex::syscmd
