// The shared hotkey functions of the settings library: reading and storing a target's entry in
// `appHotkeys`, the chord of a key event, and the key caps a stored label is drawn with.
//
//   Hotkeys::set(store, "org.gnome.Calculator", Hotkeys::Chord{40, 6400, "⌃⌥⌘K"});
//   Hotkeys::owner(store, 40, 6400);                   // "org.gnome.Calculator"
//   Hotkeys::caps("⌃⌥⌘K", "⌃⌥⌘");                      // {"✦", "K"}
//
// Codes are the stored virtual key codes, masks the stored hot-key masks (core/keys.h), flags
// the event modifier flags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_names.h"
#include "core/plist.h"
#include "model/store.h"

namespace mirvex::lib::Hotkeys {

struct Chord {
  uint32_t code = 0;
  uint32_t mods = 0;
  std::string label;  // the modifier symbols, then the key name: "⌃⌥K"
  bool operator==(const Chord&) const = default;
};

// The preference key of the list, and the characters a label's modifier run is made of.
inline constexpr std::string_view LIST = "appHotkeys";
inline constexpr std::string_view HYPER_CAP = "✦";

// The first entry of that target, or none.
std::optional<plist::Dict> entry(const Store& store, std::string_view bundleID);
// Reads false without an entry, else the entry's `enabled` (absent = true); writing sets
// `enabled` on every entry of that target and stores the list.
Binding<bool> enabled(Store& store, std::string bundleID);
// Stores the target's hotkey, or removes it (none). Every entry of the target goes, and with a
// chord every entry of any target with the same code and mask (the takeover); the new entry is
// appended enabled.
void set(Store& store, std::string_view bundleID, const std::optional<Chord>& chord);
// The target of the first entry with that code and mask, enabled or not; none when free.
std::optional<std::string> owner(const Store& store, uint32_t code, uint32_t mods);

// The held ⌃ ⌥ ⇧ ⌘ of event flags, in that order, and their hot-key mask.
std::string symbols(uint64_t flags);
uint32_t carbon(uint64_t flags);

// The key name of a key event: the function-key table, then the special-key table, else the
// first character the key types with no modifier, upper-cased; none without a printable one.
std::optional<std::string> name(uint32_t code, std::string_view characters);
// The key name of a stored code under a keyboard layout ("?" when it gives none).
std::string name(uint32_t code, const keys::KeyboardLayout& layout);

// Tab, Space or the key left of 1 with exactly one of ⌃ ⌥ ⌘ (⇧ aside): the switcher's chords.
bool switcherChord(uint32_t code, uint32_t mods);

// The key caps of a label: the modifier run as one "✦" when it equals `hyperMods`, else one
// cap per symbol; then the key name (an empty one adds no cap).
std::vector<std::string> caps(std::string_view label, const std::optional<std::string>& hyperMods);

// What the hyper key produces, and the stored combination the recorder shows as "✦".
std::string hyper(bool shift);
std::string hyper(const Store& store);
std::optional<std::string> hyperMods(const Store& store);

}  // namespace mirvex::lib::Hotkeys
