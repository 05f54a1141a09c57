// The settings window's panes, in sidebar order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace mirvex::lib {

enum class Pane : uint8_t { General, Switcher, Apps, Controls, Focus, Exceptions };

struct PaneInfo {
  Pane pane;
  std::string_view raw;     // the name in screenshots and debug commands
  std::string_view title;   // shown
  std::string_view symbol;  // drawn white on the pane's colour
  uint32_t color;           // 0xRRGGBB
};

inline constexpr std::array<PaneInfo, 6> PANES{{
    {Pane::General, "general", "General", "gearshape.fill", 0x8E8E93},
    {Pane::Switcher, "switcher", "Switcher", "rectangle.on.rectangle", 0x007AFF},
    {Pane::Apps, "apps", "App Shortcuts", "command", 0x5856D6},
    {Pane::Controls, "controls", "Controls", "cursorarrow.click", 0xAF52DE},
    {Pane::Focus, "focus", "Focused Window", "macwindow", 0xFF9500},
    {Pane::Exceptions, "exceptions", "Exceptions", "nosign", 0xFF3B30},
}};

}  // namespace mirvex::lib
