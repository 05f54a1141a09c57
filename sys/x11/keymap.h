// Key translation between the stored form of keys (the home platform's virtual key codes, and
// the modifier masks and event flags of core/keys.h) and X11 (keysyms, keycodes, modifier
// state). ⌘ is Super (Mod4), ⌥ Alt (Mod1), ⌃ Control, ⇧ Shift; Lock and NumLock (Mod2) are
// ignored for matching.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/keys.h"
#include "core/x11_keys.h"

namespace mirvex::sys::x11 {

// The keysym table and the hot-key masks' X bits are core's (core/x11_keys.h).
using keys::x11::keysym_for_vk, keys::x11::vk_for_keysym, keys::x11::x_mods_for_carbon;
using keys::x11::X_SHIFT, keys::x11::X_LOCK, keys::x11::X_CONTROL, keys::x11::X_MOD1, keys::x11::X_MOD2,
    keys::x11::X_MOD4;

// True for the keys whose press and release change the modifier flags.
bool is_modifier_vk(uint16_t vk);

uint64_t flags_for_x_state(uint16_t state);
uint16_t x_state_for_flags(uint64_t flags);
// The text a keysym types (Latin-1 and the Unicode keysym range); empty for function keys.
std::u16string text_for_keysym(uint32_t keysym);

}  // namespace mirvex::sys::x11
