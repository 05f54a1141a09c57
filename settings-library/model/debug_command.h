// The debug channel's command language: one line of text, an exact word or a prefix with its
// argument. Parsing only; the library's debug module runs what this returns. Text that is not a
// command, or a command whose argument does not read, is nothing.
//
//   parse("set:delayMs=40")   -> Set, key "delayMs", value 40
//   parse("drag:1,0:-40:0")   -> Drag, handle (1, 0), by (-40, 0) points
//   parse("set:delayMs=x")    -> nothing
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirvex::lib::debug {

struct Command {
  enum class Kind {
    Capture,          // "capture"
    Screen,           // "screen"
    Menubar,          // "menubar"
    Native,           // "native"
    Probe,            // "probe"
    Compare,          // "compare"
    SetShortcut,      // "sset:" name "=" integer: the first shortcut's field
    Onboarding,       // "onboarding"
    OnboardingShot,   // "onboarding-shot"
    Update,           // "update"
    UpdatePrimary,    // "update:primary"
    UpdateSecondary,  // "update:secondary"
    Edit,             // "edit" (the shared look) or "edit:" slot
    Drag,             // "drag:" x "," y ":" dx ":" dy
    Done,             // "done"
    Close,            // "close"
    Minimize,         // "minimize"
    Restore,          // "restore"
    Changed,          // "changed"
    Set,              // "set:" key "=" integer: a shared integer
    Popover,          // "popover:" text
    Search,           // "search:" text
    Sheet,            // "sheet:" text
    Pane,             // "pane:" text
  };
  Kind kind = Kind::Changed;
  std::optional<int> slot;  // Edit: none for the shared look
  int hx = 0, hy = 0;       // Drag: the handle, each -1, 0 or 1 (x: left, none, right; y: bottom, none, top)
  int dx = 0, dy = 0;       // Drag: points, y upwards
  std::string key;          // Set, SetShortcut: a preference key or shortcut field name
  int64_t value = 0;        // Set, SetShortcut
  std::string text;         // Popover, Search, Sheet, Pane
  bool operator==(const Command&) const = default;
};

std::optional<Command> parse(std::string_view text);

}  // namespace mirvex::lib::debug
