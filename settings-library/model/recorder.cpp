#include "model/recorder.h"

#include "core/keys.h"

namespace mirvex::lib {

namespace {

constexpr uint64_t MODIFIERS = keys::FLAGS_ALL;  // ⇧ ⌃ ⌥ ⌘
constexpr uint32_t KEYPAD_ENTER = keys::ENTER, FORWARD_DELETE = 117;

}  // namespace

RecorderState::RecorderState(Store& store, std::string bundleID, std::string name, NameOf name_of, Grabbed grabbed)
    : store_(store),
      bundleID_(std::move(bundleID)),
      name_(std::move(name)),
      name_of_(std::move(name_of)),
      grabbed_(std::move(grabbed)) {}

void RecorderState::begin() { store_.put("recordingHotkey", true); }

void RecorderState::end() { store_.put("recordingHotkey", false); }

RecorderState::Outcome RecorderState::flags_changed(uint64_t flags) {
  held_ = flags & MODIFIERS;
  return Outcome::pass;
}

RecorderState::Outcome RecorderState::key_down(std::optional<uint32_t> code, uint64_t flags,
                                               std::string_view characters) {
  flags &= MODIFIERS;
  if (flags == 0 && code) {
    switch (*code) {
      case keys::RETURN:
      case KEYPAD_ENTER:
        if (!problem_) return Outcome::close;
        if (problem_->kind == Problem::Kind::taken) {
          const Hotkeys::Chord chord = problem_->chord;
          problem_.reset();
          Hotkeys::set(store_, bundleID_, chord);
        }
        return Outcome::consumed;
      case keys::DELETE:
      case FORWARD_DELETE:
        problem_.reset();
        Hotkeys::set(store_, bundleID_, std::nullopt);
        return Outcome::consumed;
      case keys::ESCAPE:
        if (!problem_) return Outcome::close;
        problem_.reset();
        return Outcome::consumed;
      default: break;
    }
  }
  if (code) record(*code, flags, characters);
  return Outcome::consumed;
}

void RecorderState::record(uint32_t code, uint64_t flags, std::string_view characters) {
  const std::optional<std::string> key = Hotkeys::name(code, characters);
  if (!key) return;
  const Hotkeys::Chord chord{code, Hotkeys::carbon(flags), Hotkeys::symbols(flags) + *key};
  if ((flags & keys::FLAGS_HOLD) == 0 && !keys::is_function_key(code)) {
    problem_ = Problem{Problem::Kind::unsupported, chord, {}};
  } else if (flags == keys::FLAG_COMMAND || flags == (keys::FLAG_COMMAND | keys::FLAG_SHIFT)) {
    problem_ = Problem{Problem::Kind::appCommand, chord, {}};
  } else if (Hotkeys::switcherChord(chord.code, chord.mods)) {
    problem_ = Problem{Problem::Kind::switcher, chord, {}};
  } else if (std::optional<std::string> other = Hotkeys::owner(store_, chord.code, chord.mods);
             other && *other != bundleID_) {
    problem_ = Problem{Problem::Kind::taken, chord, name_of_ ? name_of_(*other) : *other};
  } else if (grabbed_ && grabbed_(chord.code, chord.mods)) {
    problem_ = Problem{Problem::Kind::grabbed, chord, {}};
  } else {
    problem_.reset();
    Hotkeys::set(store_, bundleID_, chord);
  }
}

bool RecorderState::has_hotkey() const {
  const std::optional<plist::Dict> e = Hotkeys::entry(store_, bundleID_);
  return e && !field_value<std::string>(*e, "label", "").empty();
}

RecorderLine RecorderState::problem_line() const {
  using Tone = RecorderLine::Tone;
  if (!problem_) {
    if (has_hotkey() && held_ == 0) return {"Press ⌫ to delete", "", Tone::secondary};
    return {};
  }
  switch (problem_->kind) {
    case Problem::Kind::taken: return {"Already used by ", problem_->owner, Tone::normal};
    case Problem::Kind::switcher: return {"Already used by ", "the switcher", Tone::normal};
    case Problem::Kind::unsupported: return {"This key combination isn’t supported", "", Tone::red};
    case Problem::Kind::appCommand: return {"Apps use ⌘ shortcuts for their own commands", "", Tone::red};
    case Problem::Kind::grabbed: return {"Already used by ", "another program", Tone::normal};
  }
  return {};
}

std::vector<std::string> RecorderState::caps_row() const {
  const std::optional<std::string> hyper_mods = Hotkeys::hyperMods(store_);
  if (held_ != 0) return Hotkeys::caps(Hotkeys::symbols(held_), hyper_mods);
  if (problem_) return Hotkeys::caps(problem_->chord.label, hyper_mods);
  if (const std::optional<plist::Dict> e = Hotkeys::entry(store_, bundleID_))
    return Hotkeys::caps(field_value<std::string>(*e, "label", ""), hyper_mods);
  return {};
}

std::string RecorderState::hint() const {
  if (!problem_) return has_hotkey() ? "or record a new hotkey" : "Record a new hotkey";
  switch (problem_->kind) {
    case Problem::Kind::taken: return "Overwrite it or record a new hotkey";
    case Problem::Kind::appCommand: return "Add ⌥ or ⌃, or record a new hotkey";
    case Problem::Kind::switcher:
    case Problem::Kind::unsupported:
    case Problem::Kind::grabbed: return "Discard or record a new hotkey";
  }
  return {};
}

std::vector<FooterText> RecorderState::footer() const {
  if (!problem_) return {{"Close", "esc"}};
  if (problem_->kind == Problem::Kind::taken) return {{"Back", "esc"}, {"Overwrite", "↩"}};
  return {{"Back", "esc"}};
}

}  // namespace mirvex::lib
