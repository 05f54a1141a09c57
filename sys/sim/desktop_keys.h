// The simulated desktop's own key bindings: a window manager whose named settings bind chords
// to its actions (its switcher on ⌘Tab, say) and which holds the grab of every chord they
// bind, so a hot key on such a chord is refused until the setting no longer binds it. A
// setting's value is a text of chords ("48/256 48/768": virtual key code / hot-key mask,
// separated by spaces); an unset setting has its default value. The sim names its settings
// "sim:<key>".
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sys/port.h"

namespace mirvex::sys::sim {

struct DesktopKeys {
  std::string name;                             // the window manager's name; empty: none
  bool settable = true;                         // it has a settings interface
  bool write_fails = false;                     // every write is refused
  std::map<std::string, std::string> defaults;  // setting → value while not set
  std::map<std::string, std::string> values;    // settings that are set
  std::set<Chord> swallowed;                    // chords it takes before any grab (a menu key)

  // The value in force: the set value, else the default; none for an unknown setting.
  std::optional<std::string> effective(const std::string& key) const;
  // Whether a setting in force binds the chord.
  bool holds(const Chord& chord) const;
  // The changes that leave none of `chords` bound: one per setting that binds any of them,
  // whose value keeps its other chords (none when the result equals the default).
  DesktopBindings plan(const std::vector<Chord>& chords) const;
  // Reads and writes by the sim's setting names ("sim:<key>").
  std::optional<std::optional<std::string>> read(std::string_view setting) const;
  bool write(std::string_view setting, const std::optional<std::string>& value);
};

std::string chords_text(const std::vector<Chord>& chords);
// Unreadable items are left out.
std::vector<Chord> parse_chords(std::string_view text);

}  // namespace mirvex::sys::sim
