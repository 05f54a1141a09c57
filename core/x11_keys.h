// The X11 spelling of the stored keys: the keysym of each virtual key code and the X modifier
// bits of the hot-key masks. Plain numbers, no X headers: the X11 backend translates with them
// at its edge, and the settings library, which includes nothing of the backend, with the same
// table (its key caps and its check whether another program holds a chord).
#pragma once

#include <cstdint>
#include <optional>

namespace mirvex::keys::x11 {

// X modifier bits (core protocol masks).
inline constexpr uint16_t X_SHIFT = 1, X_LOCK = 2, X_CONTROL = 4, X_MOD1 = 8, X_MOD2 = 16, X_MOD4 = 64;

std::optional<uint32_t> keysym_for_vk(uint16_t vk);
// Lower- and upper-case letters give the same key code.
std::optional<uint16_t> vk_for_keysym(uint32_t keysym);
// ⌘ is Super (Mod4), ⌥ Alt (Mod1), ⌃ Control, ⇧ Shift, Caps Lock Lock.
uint16_t x_mods_for_carbon(uint32_t carbon);

}  // namespace mirvex::keys::x11
