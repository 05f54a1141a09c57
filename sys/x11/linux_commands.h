// The system commands' counterparts on a Linux desktop, each through the interface the desktop
// keeps for it: PipeWire's wpctl (else PulseAudio's pactl) for volume, MPRIS over the session
// bus for media keys, systemd-logind over the system bus for the session and power, GSettings
// for the colour scheme and the file chooser's hidden files, GIO for the trash. Programs get
// argument vectors, never a shell. A command with no counterpart here is reported as such.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvex::sys::x11 {

// A program to start, or work to do off the caller's thread, for one command.
struct LinuxCommand {
  std::vector<std::string> argv;  // a program and its arguments; empty when `work` is set
  std::function<void()> work;     // blocking calls (D-Bus, GIO), run on a short-lived thread
};

// The counterpart of the system command `name` (the names of core/system_commands.h);
// none when this desktop has none. `find_program` says whether a program is on PATH.
// The X-side commands (show desktop, screen saver) are the backend's own.
std::optional<LinuxCommand> linux_command(std::string_view name,
                                          const std::function<bool(const std::string&)>& find_program);

// systemd-logind over the system bus: "Lock", "Terminate" on this process's session,
// "Suspend", "PowerOff", "Reboot" on the manager. False when the call failed.
bool logind(std::string_view method);
// The MPRIS player to control: the first playing player on the session bus, else the first
// one; calls "PlayPause", "Next" or "Previous" on it. False when there is none.
bool mpris(std::string_view method);

}  // namespace mirvex::sys::x11
