#include "ui/keyboard_layout.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "core/x11_keys.h"

namespace mirvex::lib {

namespace {

std::string utf8_of(xkb_keysym_t sym) {
  char buf[16];
  const int n = xkb_keysym_to_utf8(sym, buf, sizeof buf);
  return n > 1 ? std::string(buf, static_cast<size_t>(n - 1)) : std::string();
}

}  // namespace

struct KeyboardLayout::Keymap {
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_layout_index_t group = 0;
  ~Keymap() {
    if (keymap) xkb_keymap_unref(keymap);
    if (context) xkb_context_unref(context);
  }

  // The symbols of a key at a level of a group (none past its levels).
  std::pair<const xkb_keysym_t*, int> syms(xkb_keycode_t kc, xkb_layout_index_t g, xkb_level_index_t level) const {
    const xkb_keysym_t* s = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, kc, g, level, &s);
    return {s, n};
  }
  xkb_keysym_t first(xkb_keycode_t kc, xkb_level_index_t level) const {
    auto [s, n] = syms(kc, group, level);
    return n > 0 ? s[0] : XKB_KEY_NoSymbol;
  }
};

KeyboardLayout::KeyboardLayout(KeyboardLayout&&) noexcept = default;
KeyboardLayout& KeyboardLayout::operator=(KeyboardLayout&&) noexcept = default;
KeyboardLayout::~KeyboardLayout() = default;

KeyboardLayout KeyboardLayout::current() {
  KeyboardLayout out;
  // A connection of our own for the read: Qt's may not exist (off screen) and the read is rare.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (!c) return out;
  if (xcb_connection_has_error(c) == 0 &&
      xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                  XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
    auto k = std::make_unique<Keymap>();
    k->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (k->context && device >= 0)
      k->keymap = xkb_x11_keymap_new_from_device(k->context, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (k->keymap) {
      if (xkb_state* state = xkb_x11_state_new_from_device(k->keymap, c, device)) {
        k->group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
        xkb_state_unref(state);
      }
      out.keymap_ = std::move(k);
    }
  }
  xcb_disconnect(c);
  return out;
}

std::string KeyboardLayout::name() const {
  if (!keymap_) return {};
  const char* n = xkb_keymap_layout_get_name(keymap_->keymap, keymap_->group);
  return n ? n : "";
}

KeyboardLayout::Key KeyboardLayout::key(uint32_t x_keycode) const {
  Key out;
  if (!keymap_) return out;
  out.characters = utf8_of(keymap_->first(x_keycode, 0));
  const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_->keymap, x_keycode, keymap_->group);
  for (xkb_level_index_t level = 0; level < levels && !out.code; ++level) {
    auto [s, n] = keymap_->syms(x_keycode, keymap_->group, level);
    for (int i = 0; i < n && !out.code; ++i) out.code = keys::x11::vk_for_keysym(s[i]);
  }
  return out;
}

std::optional<uint32_t> KeyboardLayout::x_keycode(uint32_t code) const {
  const std::optional<uint32_t> sym = code <= 0xFFFF ? keys::x11::keysym_for_vk(uint16_t(code)) : std::nullopt;
  if (!keymap_ || !sym) return std::nullopt;
  const xkb_keycode_t lo = xkb_keymap_min_keycode(keymap_->keymap), hi = xkb_keymap_max_keycode(keymap_->keymap);
  // The lowest level first: "1" is the digit key's, not a symbol's reached with Shift.
  for (xkb_level_index_t level = 0; level < 4; ++level)
    for (xkb_keycode_t kc = lo; kc <= hi; ++kc) {
      auto [s, n] = keymap_->syms(kc, keymap_->group, level);
      for (int i = 0; i < n; ++i)
        if (s[i] == *sym || xkb_keysym_to_lower(s[i]) == *sym) return kc;
    }
  return std::nullopt;
}

std::optional<std::string> KeyboardLayout::typed(uint32_t code) const {
  if (!keymap_) return keys::us_layout(code);
  const std::optional<uint32_t> kc = x_keycode(code);
  if (!kc) return std::nullopt;
  std::string text = utf8_of(keymap_->first(*kc, 0));
  if (text.empty()) return std::nullopt;
  return text;
}

keys::KeyboardLayout KeyboardLayout::typing() const {
  return [this](uint32_t code) { return typed(code); };
}

}  // namespace mirvex::lib
