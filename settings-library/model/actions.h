// The in-panel window actions whose letters the Controls pane edits, in the pane's order.
#pragma once

#include <array>
#include <string_view>

namespace mirvex::lib {

struct Action {
  std::string_view key;     // the preference holding the action's letter
  std::string_view name;    // shown
  std::string_view symbol;  // the symbol drawn beside it
};

inline constexpr std::array<Action, 5> ACTIONS{{
    {"closeKey", "Close window", "xmark.square"},
    {"minimizeKey", "Minimize window", "minus.square"},
    {"fullscreenKey", "Toggle full screen", "arrow.up.left.and.arrow.down.right.square"},
    {"hideKey", "Hide app", "eye.slash"},
    {"quitKey", "Quit app", "power"},
}};

}  // namespace mirvex::lib
