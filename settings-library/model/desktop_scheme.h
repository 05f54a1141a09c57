// Whether the desktop asks for dark windows, from what it publishes: GNOME's `color-scheme`
// setting ("prefer-dark", "prefer-light" or "default") and the XSETTINGS theme name
// (`Net/ThemeName`, a dark theme being named "…-dark" or "…:dark", as "Adwaita-dark").
#pragma once

#include <optional>
#include <string>

namespace mirvex::lib {

// An explicit colour scheme decides; "default", an unknown value or none leaves it to the theme
// name; no theme name either is light.
bool prefers_dark(const std::optional<std::string>& color_scheme, const std::optional<std::string>& theme_name);

}  // namespace mirvex::lib
