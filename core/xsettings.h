// The XSETTINGS protocol's settings property (the desktop's shared settings, published by its
// settings manager on the owner of the `_XSETTINGS_S<screen>` selection): a pure reader of the
// property's bytes, so that a malformed property from another program reads as none. The
// program's X11 backend and the settings library each read the property with their own connection.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace mirvex {

// Integer and string settings by name; colours are skipped.
using XSettings = std::map<std::string, std::variant<int32_t, std::string>>;

// None when the bytes do not hold a whole, well-formed settings list.
std::optional<XSettings> parse_xsettings(std::span<const uint8_t> bytes);

// Whether the settings ask for reduced motion: `Gtk/EnableAnimations` is the integer 0.
bool xsettings_reduce_motion(const XSettings& settings);

}  // namespace mirvex
