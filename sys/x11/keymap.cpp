#include "sys/x11/keymap.h"

#include <utility>

namespace mirvex::sys::x11 {

bool is_modifier_vk(uint16_t vk) { return vk >= 0x36 && vk <= 0x3F; }

namespace {
// X modifier bit ↔ event flag.
constexpr std::pair<uint16_t, uint64_t> MODIFIERS[] = {{X_SHIFT, keys::FLAG_SHIFT},
                                                       {X_LOCK, keys::FLAG_CAPS},
                                                       {X_CONTROL, keys::FLAG_CONTROL},
                                                       {X_MOD1, keys::FLAG_OPTION},
                                                       {X_MOD4, keys::FLAG_COMMAND}};
}  // namespace

uint64_t flags_for_x_state(uint16_t s) {
  uint64_t f = 0;
  for (const auto& [bit, flag] : MODIFIERS)
    if (s & bit) f |= flag;
  return f;
}

uint16_t x_state_for_flags(uint64_t f) {
  uint16_t s = 0;
  for (const auto& [bit, flag] : MODIFIERS)
    if (f & flag) s |= bit;
  return s;
}

std::u16string text_for_keysym(uint32_t sym) {
  if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
    return std::u16string(1, static_cast<char16_t>(sym));
  if (sym >= 0x01000100 && sym <= 0x0100ffff) return std::u16string(1, static_cast<char16_t>(sym - 0x01000000));
  switch (sym) {
    case 0xff0d:
    case 0xff8d: return u"\r";
    case 0xff09: return u"\t";
    case 0xff08: return u"\b";
    case 0xff1b: return u"\x1b";
    default: return {};
  }
}

}  // namespace mirvex::sys::x11
