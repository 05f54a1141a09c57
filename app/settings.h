// The settings library binding: libmirvex_settings.so, found beside the program (or in the
// build tree), loaded with dlopen on first use, its seven entry points bound by name and called
// on the main thread; and what the program does around each call and when the library calls
// back (`changed`, `closed`).
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mirvex_settings.h"

namespace mirvex {

struct State;

namespace settings {

inline constexpr const char* LIBRARY_FILE = "libmirvex_settings.so";

// The seven entry points, in the order they are bound.
struct Library {
  decltype(&mirvex_settings_show) show = nullptr;
  decltype(&mirvex_onboarding_show) onboarding = nullptr;
  decltype(&mirvex_set_preview) set_preview = nullptr;
  decltype(&mirvex_set_live) set_live = nullptr;
  decltype(&mirvex_debug_listen) debug_listen = nullptr;
  decltype(&mirvex_settings_shoot) shoot = nullptr;
  decltype(&mirvex_updater_start) updater_start = nullptr;
};

// Where the library is looked for, in order: the installed place beside the program
// (<exe dir>/../lib/mirvex/), then the build tree's copy when the program was built with one.
std::vector<std::string> candidates(const std::string& exe_dir);
// The first candidate of the running program that exists, or nothing (`--version` names it).
std::optional<std::string> locate();
// Opens the first candidate that opens (lazy binding) and binds the seven symbols. Otherwise
// the fatal message: "libmirvex_settings.so not found", or "<symbol> missing".
std::variant<Library, std::string> bind(const std::vector<std::string>& candidates);
// The bound library, loaded on first use; stops the process with the messages above, or when
// the running program's path cannot be read. Never unloaded.
const Library& lib();
bool loaded();

// Opens the settings window (or the first-run flow): the front application remembered unless
// it is this process, the current settings saved so both sides start from them, the
// settings-open flag set, then (posted to the main queue, so the caller may hold the State)
// the library's entry point with `changed` and `closed`. Main thread only ("settings::show
// must run on the main thread").
void show(State& state);
void onboard(State& state);
// At launch with the `debug` preference: the controller made without a window, so the debug
// channel can drive the program.
void debug_listen();
// --shot-settings: loads the settings and saves them back (normalising the stored values), then
// asks the library to render its screens into `dir` (stops when `dir` holds a NUL byte).
void shoot(const std::string& dir);

// The library's callbacks.
void changed(int32_t code);
void closed();

}  // namespace settings
}  // namespace mirvex
