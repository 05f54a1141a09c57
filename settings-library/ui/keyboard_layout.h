// The keyboard layout the X server has now, read through xkbcommon: what a key types (the key
// caps of stored chords, the names of recorded keys) and which stored code a pressed key is.
//
// The stored code of a key is the virtual key code whose keysym (core/x11_keys.h) the key
// carries in the active layout, at its first level that has one: on a German layout the key
// that types "z" is stored as Z (6), the key the program then grabs; on a French layout the
// key that types "&" (and "1" with Shift) is stored as 1 (18). A key none of whose symbols has
// a code (ö, ß on a German layout) has no stored form. The caps go the other way: the key the
// program grabs for a code, and what that key types with no modifier.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/key_names.h"

namespace mirvex::lib {

class KeyboardLayout {
 public:
  // The layout of the display's core keyboard, in its active group; without a display or XKB,
  // the US layout (key_names' table).
  static KeyboardLayout current();
  KeyboardLayout(KeyboardLayout&&) noexcept;
  KeyboardLayout& operator=(KeyboardLayout&&) noexcept;
  ~KeyboardLayout();

  bool from_server() const { return keymap_ != nullptr; }
  // "de", "us", … (the active group's name as XKB gives it), empty for the US fallback.
  std::string name() const;

  struct Key {
    std::optional<uint32_t> code;  // the stored code, none when the key has none
    std::string characters;        // what it types with no modifier
  };
  // A pressed key by its X keycode.
  Key key(uint32_t x_keycode) const;
  // The X keycode the program grabs for a stored code.
  std::optional<uint32_t> x_keycode(uint32_t code) const;
  // What the key of a stored code types with no modifier (the caps' key name).
  std::optional<std::string> typed(uint32_t code) const;
  // `typed` as key_names takes it; valid while this layout lives.
  keys::KeyboardLayout typing() const;

 private:
  struct Keymap;
  KeyboardLayout() = default;
  std::unique_ptr<Keymap> keymap_;
};

}  // namespace mirvex::lib
