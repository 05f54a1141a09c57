// The hyper key on X11: the home platform's key-mapping tool ("/usr/bin/hidutil") emulated
// over the server's keymap. A mapping to F18 makes the chosen key type F18 (ChangeKeyboardMapping)
// and grabs it on the root, so that while it is held every key reaches the tap (which adds
// the hyper modifiers through XTest), and takes it out of the modifier map (Caps Lock's Lock row:
// left there, every press of the hyper key would still lock the capitals); removing the mapping
// puts the key's own symbols and modifier rows back.
// The keymap outlives the process, so the restoration is also prepared as raw request bytes
// on a connection of its own, which a signal handler can write (`restore_on_signal`).
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/hyper_map.h"
#include "core/log.h"
#include "sys/x11/backend.h"

namespace mirvex::sys::x11 {

namespace {

constexpr xcb_keysym_t XK_F18 = 0xffcf;
constexpr uint8_t CHANGE_KEYBOARD_MAPPING = 100;
constexpr uint8_t DELETE_PROPERTY = 19;
constexpr uint8_t SET_MODIFIER_MAPPING = 118;

// The keysym of the physical key a HID usage (keyboard page) names, for the hyper keys.
std::optional<xcb_keysym_t> keysym_for_usage(uint64_t usage) {
  switch (usage & 0xFFFF) {
    case 0x39: return 0xffe5;  // Caps_Lock
    case 0xE0: return 0xffe3;  // Control_L
    case 0xE1: return 0xffe1;  // Shift_L
    case 0xE2: return 0xffe9;  // Alt_L
    case 0xE3: return 0xffeb;  // Super_L
    case 0xE4: return 0xffe4;  // Control_R
    case 0xE5: return 0xffe2;  // Shift_R
    case 0xE6: return 0xffea;  // Alt_R
    case 0xE7: return 0xffec;  // Super_R
    default: return std::nullopt;
  }
}

// A ChangeKeyboardMapping request for one keycode, in this machine's byte order (the order
// xcb announces at connection set-up).
std::vector<uint8_t> change_request(xcb_keycode_t keycode, const std::vector<xcb_keysym_t>& syms) {
  std::vector<uint8_t> out(8 + 4 * syms.size());
  const uint16_t length = uint16_t(2 + syms.size());
  out[0] = CHANGE_KEYBOARD_MAPPING;
  out[1] = 1;  // keycode count
  std::memcpy(&out[2], &length, 2);
  out[4] = keycode;
  out[5] = uint8_t(syms.size());  // keysyms per keycode
  std::memcpy(&out[8], syms.data(), 4 * syms.size());
  return out;
}

// A DeleteProperty request, in this machine's byte order.
std::vector<uint8_t> delete_request(xcb_window_t window, xcb_atom_t property) {
  std::vector<uint8_t> out(12);
  const uint16_t length = 3;
  out[0] = DELETE_PROPERTY;
  std::memcpy(&out[2], &length, 2);
  std::memcpy(&out[4], &window, 4);
  std::memcpy(&out[8], &property, 4);
  return out;
}

// The modifier map: eight rows (Shift, Lock, Control, Mod1 to Mod5) of `per` keycodes, 0 for none.
struct ModifierMap {
  uint8_t per = 0;
  std::vector<xcb_keycode_t> codes;
};

std::optional<ModifierMap> read_modifiers(xcb_connection_t* c) {
  auto r = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
  if (!r) return std::nullopt;
  const xcb_keycode_t* k = xcb_get_modifier_mapping_keycodes(r);
  ModifierMap m{r->keycodes_per_modifier, std::vector<xcb_keycode_t>(k, k + 8 * r->keycodes_per_modifier)};
  std::free(r);
  return m;
}

// The rows holding `key`, bit i for row i.
uint8_t rows_of(const ModifierMap& m, xcb_keycode_t key) {
  uint8_t rows = 0;
  for (size_t i = 0; i < m.codes.size(); ++i)
    if (m.codes[i] == key) rows |= uint8_t(1u << (i / m.per));
  return rows;
}

ModifierMap without(ModifierMap m, xcb_keycode_t key) {
  std::replace(m.codes.begin(), m.codes.end(), key, xcb_keycode_t{0});
  return m;
}

// `key` back in each of `rows` it is not in, in a free place, or a column added for it.
ModifierMap with(ModifierMap m, xcb_keycode_t key, uint8_t rows) {
  for (int row = 0; row < 8; ++row) {
    if (!(rows & (1u << row)) || (rows_of(m, key) & (1u << row))) continue;
    auto begin = m.codes.begin() + row * m.per, end = begin + m.per;
    auto free = std::find(begin, end, xcb_keycode_t{0});
    if (free == end) {
      std::vector<xcb_keycode_t> wider;
      for (int r = 0; r < 8; ++r) {
        wider.insert(wider.end(), m.codes.begin() + r * m.per, m.codes.begin() + (r + 1) * m.per);
        wider.push_back(0);
      }
      ++m.per;
      m.codes = std::move(wider);
      free = m.codes.begin() + row * m.per + (m.per - 1);
    }
    *free = key;
  }
  return m;
}

bool set_modifiers(xcb_connection_t* c, const ModifierMap& m) {
  auto r = xcb_set_modifier_mapping_reply(c, xcb_set_modifier_mapping(c, m.per, m.codes.data()), nullptr);
  const bool ok = r && r->status == XCB_MAPPING_STATUS_SUCCESS;
  std::free(r);
  if (!ok) log::log("hyper: the modifier map could not be changed (a modifier key is held)");
  return ok;
}

// A SetModifierMapping request, in this machine's byte order.
std::vector<uint8_t> set_modifiers_request(const ModifierMap& m) {
  std::vector<uint8_t> out(4 + m.codes.size());
  const uint16_t length = uint16_t(1 + 2 * m.per);
  out[0] = SET_MODIFIER_MAPPING;
  out[1] = m.per;
  std::memcpy(&out[2], &length, 2);
  std::memcpy(&out[4], m.codes.data(), m.codes.size());
  return out;
}

// While a key is the hyper key, the root window keeps what it was: its keycode, then its
// keysyms; and, when it was in the modifier map, its keycode and rows in a second record. The record outlives the
// process, so that the next run (or `mirvex --restore`) puts the key back after a run that was killed outright (kill
// -9) and could not.
constexpr std::string_view RECORD = "_MIRVEX_HYPER_ORIGINAL";
constexpr std::string_view ROWS_RECORD = "_MIRVEX_HYPER_MODIFIERS";

xcb_atom_t atom_named(xcb_connection_t* c, std::string_view name) {
  auto r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}
xcb_atom_t record_atom(xcb_connection_t* c) { return atom_named(c, RECORD); }
xcb_atom_t rows_atom(xcb_connection_t* c) { return atom_named(c, ROWS_RECORD); }

// The second record: keycode and rows, or nothing when absent or not ours.
std::optional<std::pair<xcb_keycode_t, uint8_t>> read_rows_record(xcb_connection_t* c, xcb_window_t root) {
  const xcb_atom_t atom = rows_atom(c);
  auto r = xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_INTEGER, 0, 2), nullptr);
  if (!r) return std::nullopt;
  std::optional<std::pair<xcb_keycode_t, uint8_t>> out;
  const auto* words = static_cast<const uint32_t*>(xcb_get_property_value(r));
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (r->format == 32 && xcb_get_property_value_length(r) == 8 && words[0] >= setup->min_keycode &&
      words[0] <= setup->max_keycode && words[1] > 0 && words[1] <= 0xff)
    out = std::pair{xcb_keycode_t(words[0]), uint8_t(words[1])};
  std::free(r);
  return out;
}

// Puts `key` back in `rows` of the map as it is now.
void put_back_rows(xcb_connection_t* c, xcb_keycode_t key, uint8_t rows) {
  if (auto now = read_modifiers(c)) set_modifiers(c, with(std::move(*now), key, rows));
}

struct Record {
  xcb_keycode_t keycode = 0;
  std::vector<xcb_keysym_t> original;
};

std::optional<Record> read_record(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
  auto r = xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_INTEGER, 0, 256), nullptr);
  if (!r) return std::nullopt;
  std::optional<Record> out;
  const auto* words = static_cast<const uint32_t*>(xcb_get_property_value(r));
  const size_t n = r->format == 32 ? size_t(xcb_get_property_value_length(r)) / 4 : 0;
  const xcb_setup_t* setup = xcb_get_setup(c);
  // Anything else was not written by us: it is dropped, never applied.
  if (n >= 2 && n <= 256 && words[0] >= setup->min_keycode && words[0] <= setup->max_keycode)
    out = Record{xcb_keycode_t(words[0]), std::vector<xcb_keysym_t>(words + 1, words + n)};
  std::free(r);
  return out;
}

std::string print(const std::vector<hyper::Pair>& pairs) {
  if (pairs.empty()) return "(null)\n";
  std::string out = "(\n";
  for (size_t i = 0; i < pairs.size(); ++i) {
    out += "        {\n        HIDKeyboardModifierMappingDst = " + std::to_string(pairs[i].dst) +
           ";\n        HIDKeyboardModifierMappingSrc = " + std::to_string(pairs[i].src) + ";\n    }";
    out += i + 1 < pairs.size() ? ",\n" : "\n";
  }
  return out + ")\n";
}

}  // namespace

std::optional<std::string> X11::hidutil(const std::vector<std::string>& args) {
  if (args.size() != 3 || args[0] != "property" || args[2].empty()) return std::string("Unknown command\n");
  std::lock_guard lock(hyper_mu_);
  restore_left_behind_locked();
  if (args[1] == "--get" && args[2] == "UserKeyMapping") return print(hyper_pairs_);
  if (args[1] != "--set") return std::string("Unknown command\n");
  const auto j = nlohmann::json::parse(args[2], nullptr, false);
  const auto list = j.is_object() && j.contains("UserKeyMapping") ? j["UserKeyMapping"] : nlohmann::json();
  if (!list.is_array()) return std::string("Invalid property\n");
  std::vector<hyper::Pair> next;
  for (const auto& p : list) {
    if (!p.is_object() || !p.contains("HIDKeyboardModifierMappingSrc") || !p.contains("HIDKeyboardModifierMappingDst"))
      return std::string("Invalid property\n");
    const auto &src = p["HIDKeyboardModifierMappingSrc"], &dst = p["HIDKeyboardModifierMappingDst"];
    if (!src.is_number_unsigned() || !dst.is_number_unsigned()) return std::string("Invalid property\n");
    next.push_back(hyper::Pair{src.get<uint64_t>(), dst.get<uint64_t>()});
  }
  // Only a mapping to F18 has a meaning here; the others are kept and reported as they were set.
  std::optional<xcb_keysym_t> hyper;
  for (const hyper::Pair& p : next)
    if (p.dst == hyper::F18) hyper = keysym_for_usage(p.src);
  unmap_hyper_locked();
  if (hyper) map_hyper_locked(*hyper);
  hyper_pairs_ = std::move(next);
  return std::string("UserKeyMapping:\n");
}

void X11::map_hyper_locked(xcb_keysym_t physical) {
  xcb_connection_t* c = conn_.c();
  xcb_keycode_t keycode = 0;
  {
    std::lock_guard lock(mu_);
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms_, physical)) {
      keycode = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
      std::free(codes);
    }
  }
  if (!keycode) return;
  auto r = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, keycode, 1), nullptr);
  if (!r) return;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
  std::vector<xcb_keysym_t> original(syms, syms + r->keysyms_per_keycode);
  std::free(r);
  if (original.empty()) return;
  const xcb_atom_t record = record_atom(c);
  std::vector<uint32_t> words{keycode};
  words.insert(words.end(), original.begin(), original.end());
  std::free(
      xcb_request_check(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, conn_.root(), record, XCB_ATOM_INTEGER,
                                                       32, uint32_t(words.size()), words.data())));
  const std::optional<ModifierMap> modifiers = read_modifiers(c);
  uint8_t rows = modifiers ? rows_of(*modifiers, keycode) : 0;
  if (rows) {
    const uint32_t kept[2] = {keycode, rows};
    std::free(xcb_request_check(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, conn_.root(), rows_atom(c),
                                                               XCB_ATOM_INTEGER, 32, 2, kept)));
    if (!set_modifiers(c, without(*modifiers, keycode))) rows = 0;
  }
  std::vector<xcb_keysym_t> f18(original.size(), XCB_NO_SYMBOL);
  f18[0] = XK_F18;
  if (f18.size() > 2) f18[2] = XK_F18;  // the group-2 column, as the server fills it in
  std::free(xcb_request_check(c, xcb_change_keyboard_mapping_checked(c, 1, keycode, uint8_t(f18.size()), f18.data())));
  // While it is held the keyboard is ours (a passive grab), so every key reaches the tap.
  xcb_grab_key(c, 1, conn_.root(), XCB_MOD_MASK_ANY, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  xcb_flush(c);
  // The restoration, ready for a signal handler: a connection used for nothing else, so the
  // request goes out whole at a request boundary.
  if (!hyper_guard_) {
    xcb_connection_t* g = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(g)) xcb_disconnect(g);
    else hyper_guard_ = g;
  }
  auto bytes = std::make_unique<std::vector<uint8_t>>(change_request(keycode, original));
  auto append = [&](const std::vector<uint8_t>& request) {
    bytes->insert(bytes->end(), request.begin(), request.end());
  };
  if (rows) {
    append(set_modifiers_request(*modifiers));
    append(delete_request(conn_.root(), rows_atom(c)));
  }
  append(delete_request(conn_.root(), record));
  hyper_restore_.store(bytes.get());
  hyper_restore_owned_ = std::move(bytes);
  std::lock_guard lock(mu_);
  hyper_keycode_ = keycode;
  hyper_original_ = std::move(original);
  hyper_rows_ = rows;
}

void X11::unmap_hyper_locked() {
  xcb_keycode_t keycode = 0;
  std::vector<xcb_keysym_t> original;
  uint8_t rows = 0;
  {
    std::lock_guard lock(mu_);
    keycode = std::exchange(hyper_keycode_, 0);
    original = std::move(hyper_original_);
    rows = std::exchange(hyper_rows_, 0);
    hyper_held_ = false;
  }
  hyper_restore_.store(nullptr);
  if (!keycode) return;
  xcb_connection_t* c = conn_.c();
  xcb_ungrab_key(c, keycode, conn_.root(), XCB_MOD_MASK_ANY);
  std::free(xcb_request_check(
      c, xcb_change_keyboard_mapping_checked(c, 1, keycode, uint8_t(original.size()), original.data())));
  if (rows) {
    put_back_rows(c, keycode, rows);
    std::free(xcb_request_check(c, xcb_delete_property_checked(c, conn_.root(), rows_atom(c))));
  }
  std::free(xcb_request_check(c, xcb_delete_property_checked(c, conn_.root(), record_atom(c))));
}

void X11::restore_left_behind_locked() {
  if (hyper_record_checked_) return;
  hyper_record_checked_ = true;
  xcb_connection_t* c = conn_.c();
  const xcb_atom_t record = record_atom(c);
  const auto left = read_record(c, conn_.root(), record);
  if (left && left->original.size() <= 255) {
    std::free(xcb_request_check(c, xcb_change_keyboard_mapping_checked(
                                       c, 1, left->keycode, uint8_t(left->original.size()), left->original.data())));
    log::log(fmt::format("hyper: key {} put back as an earlier run left it remapped", left->keycode));
    // The keysym table was read with the key remapped: read it afresh, now and not when the
    // mapping notice arrives, for the mapping that may follow at once.
    std::lock_guard lock(mu_);
    xcb_key_symbols_free(syms_);
    syms_ = xcb_key_symbols_alloc(c);
  }
  if (const auto rows = read_rows_record(c, conn_.root())) put_back_rows(c, rows->first, rows->second);
  std::free(xcb_request_check(c, xcb_delete_property_checked(c, conn_.root(), rows_atom(c))));
  std::free(xcb_request_check(c, xcb_delete_property_checked(c, conn_.root(), record)));
}

void X11::restore_on_signal() {
  // Async-signal-safe: an atomic load and write(2) of bytes made beforehand.
  const std::vector<uint8_t>* bytes = hyper_restore_.exchange(nullptr);
  if (!bytes || !hyper_guard_) return;
  const int fd = xcb_get_file_descriptor(hyper_guard_);
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace mirvex::sys::x11
