// The hotkey recorder's logic without a toolkit: what each key event does while the popover is
// shown, the validation of a recorded chord with its problems, and the popover's texts.
//
//   RecorderState r(store, "xterm", "XTerm", names, grabbed);
//   r.begin();                                       // recordingHotkey true: the program lets go
//   r.key_down(40, FLAG_CONTROL | FLAG_OPTION | FLAG_COMMAND, "k");  // stores ⌃⌥⌘K
//   r.end();
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/hotkeys.h"
#include "model/store.h"

namespace mirvex::lib {

// Why a recorded chord was not stored. The order of the kinds is their tag; `grabbed` (another
// program on the display holds the chord) comes after the four the recorder always had.
struct Problem {
  enum class Kind { taken, switcher, unsupported, appCommand, grabbed };
  Kind kind;
  Hotkeys::Chord chord;
  std::string owner;  // taken: the other target's name
  bool operator==(const Problem&) const = default;
};

// A line of text: plain part, then a bold part; `red` for the two refusals.
struct RecorderLine {
  std::string text, bold;
  enum class Tone { normal, secondary, red } tone = Tone::normal;
  bool operator==(const RecorderLine&) const = default;
};

struct FooterText {
  std::string title, key;
  bool operator==(const FooterText&) const = default;
};

class RecorderState {
 public:
  // The display name of a target's identifier (the hotkey targets' name, else the identifier).
  using NameOf = std::function<std::string(const std::string& bundleID)>;
  // Whether another program on the display already holds the chord (only asked while the
  // program's own hot keys are let go, i.e. between begin and end).
  using Grabbed = std::function<bool(uint32_t code, uint32_t mods)>;

  RecorderState(Store& store, std::string bundleID, std::string name, NameOf name_of, Grabbed grabbed);

  // The popover appeared / disappeared: `recordingHotkey` true / false through the store.
  void begin();
  void end();

  // What an event does: let it through, consume it, or consume it and close the popover.
  enum class Outcome { pass, consumed, close };
  Outcome flags_changed(uint64_t flags);
  // A key press: its stored code (none for a key the stored form has no code for), the flags
  // held, and what the key types with no modifier.
  Outcome key_down(std::optional<uint32_t> code, uint64_t flags, std::string_view characters);

  uint64_t held() const { return held_; }
  const std::optional<Problem>& problem() const { return problem_; }
  const std::string& bundleID() const { return bundleID_; }
  const std::string& name() const { return name_; }

  // --- The popover's texts, top to bottom.
  RecorderLine problem_line() const;
  // The caps row: held modifiers, else the problem's chord, else the current hotkey; empty
  // means the prompt "Press a key combination". `dimmed`: drawn at 0.6.
  std::vector<std::string> caps_row() const;
  bool dimmed() const { return problem_ && held_ == 0; }
  std::string hint() const;
  std::vector<FooterText> footer() const;

 private:
  void record(uint32_t code, uint64_t flags, std::string_view characters);
  bool has_hotkey() const;

  Store& store_;
  std::string bundleID_, name_;
  NameOf name_of_;
  Grabbed grabbed_;
  uint64_t held_ = 0;
  std::optional<Problem> problem_;
};

}  // namespace mirvex::lib
