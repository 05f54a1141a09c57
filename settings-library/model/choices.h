// The menus of the settings panes: each entry is the integer stored in the preference and the
// name shown, in menu order (which is not always the order of the stored values).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace mirvex::lib {

struct Choice {
  int64_t id;
  std::string_view name;
};

using Choices = std::span<const Choice>;

inline constexpr std::array<Choice, 3> SHOW_ON{
    {{0, "Screen with the active window"}, {1, "Screen with the pointer"}, {2, "Main screen"}}};
inline constexpr std::array<Choice, 2> AFTER_RELEASE{
    {{0, "Switches to the selection"}, {1, "Keeps the switcher open"}}};
inline constexpr std::array<Choice, 3> STYLES{{{0, "List"}, {1, "App icons"}, {2, "Thumbnails"}}};
inline constexpr std::array<std::string_view, 3> STYLE_SIZE_KEYS{
    {"titlesSizePct", "appIconsSizePct", "thumbnailsSizePct"}};
inline constexpr std::array<Choice, 3> THEMES{{{0, "Light"}, {1, "Dark"}, {2, "System theme"}}};

// A switcher shortcut's fields.
inline constexpr std::array<Choice, 3> HOLD{{{0, "⌘ Command"}, {1, "⌥ Option"}, {2, "⌃ Control"}}};
inline constexpr std::array<Choice, 3> PRESS{{{0, "Tab"}, {1, "` Grave"}, {2, "Space"}}};
inline constexpr std::array<Choice, 4> SHOW_APPS{
    {{0, "All windows"}, {3, "All apps"}, {1, "Active app only"}, {2, "All but the active app"}}};
inline constexpr std::array<Choice, 2> SPACES{{{0, "All Spaces"}, {1, "Visible Spaces"}}};
inline constexpr std::array<Choice, 2> SCREENS{{{0, "All screens"}, {1, "Active screen"}}};
inline constexpr std::array<Choice, 4> ORDER{
    {{0, "Recently used"}, {1, "Recently opened"}, {2, "Alphabetical"}, {3, "Space order"}}};
inline constexpr std::array<Choice, 3> SHOW_HIDE{{{0, "Show"}, {1, "Hide"}, {2, "Show at the end"}}};
inline constexpr std::array<Choice, 2> WINDOWLESS{{{0, "Show at the end"}, {1, "Hide"}}};

// The menus of a shortcut's "Windows and look" popover, in order: title, field, choices.
struct ShortcutMenu {
  std::string_view title;
  std::string_view field;
  Choices choices;
};
inline constexpr std::array<ShortcutMenu, 8> SHORTCUT_MENUS{{
    {"Show", "apps", SHOW_APPS},
    {"Spaces", "spaces", SPACES},
    {"Screens", "screens", SCREENS},
    {"Order", "order", ORDER},
    {"Minimized windows", "minimized", SHOW_HIDE},
    {"Hidden apps", "hidden", SHOW_HIDE},
    {"Full-screen windows", "fullscreen", SHOW_HIDE},
    {"Apps without windows", "windowless", WINDOWLESS},
}};

// An exception's fields.
inline constexpr std::array<Choice, 3> EXCEPTION_HIDE{
    {{0, "Always shown"}, {1, "Never shown"}, {2, "Only with open windows"}}};
inline constexpr std::array<Choice, 3> EXCEPTION_IGNORE{{{0, "Never"}, {1, "In full screen"}, {2, "Always"}}};

// The name of `id` among `choices`; the first name for an id that is not there.
std::string_view choice_name(Choices choices, int64_t id);

}  // namespace mirvex::lib
