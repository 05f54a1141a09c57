// Desktop entries that mirvex writes itself: the XDG autostart entry of the login item.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvex::sys::x11 {

// One argument of an Exec key as the Desktop Entry format wants it: double-quoted when it holds
// a reserved character, `%` doubled, and backslashes escaped once more for the key file. Nothing
// for an argument with a control character, which an Exec line cannot carry.
std::optional<std::string> exec_argument(std::string_view argument);

// The autostart entry that starts `program` at login, or nothing when the path cannot be written
// as an Exec argument.
std::optional<std::string> autostart_entry(std::string_view program);

}  // namespace mirvex::sys::x11
