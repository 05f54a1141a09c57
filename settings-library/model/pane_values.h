// The texts the settings panes derive from stored values: slider values, summaries, the
// Controls pane's footer and letter clashes, colour strings. No Qt: tested headless.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "model/actions.h"

namespace mirvex::lib {

// "At once" at 0, else the value to the nearest ten + " ms" ("Appear after").
std::string delay_text(double ms);
// "Off" at 0, else the value to the nearest ten + " ms" (the outline's "Fade").
std::string fade_text(double ms);
// The value + " pt" (the outline's "Width").
std::string width_text(double points);
// The value + "%" (the look editor's opacity, width and preview sliders).
std::string percent_text(double percent);
// The panel's tint: "None" at 0, "Dark " + the magnitude below 0, "Light " + the value above.
std::string tint_text(double tint);

// The Switcher pane's look summary: style name, size percent + "%", theme name.
std::string look_summary(int64_t style, int64_t size_pct, int64_t theme);
// A shortcut's keys: the hold symbol and the key name (codes outside clamped): "⌘Tab".
std::string shortcut_keys(int64_t hold, int64_t key);
// An exception's summary: the `hide` name and what `ignore` passes to the app.
std::string exception_summary(int64_t hide, int64_t ignore);
// The Controls pane's footer for the typing and number-key switches.
std::string controls_footer(bool search, bool hints);

// What a letter field keeps of its edited text: the last character, lower-cased; empty text
// stays empty.
std::string last_letter(std::string_view typed);
// The warning of action `index` of ACTIONS given every action's letter, or none.
std::optional<std::string> letter_clash(size_t index, const std::array<std::string, ACTIONS.size()>& letters, bool vim);

// A colour as the outline's colour string: "#RRGGBB" when opaque, else "0xAARRGGBB".
std::string color_string(const Color& c);

}  // namespace mirvex::lib
