#include "model/hotkeys.h"

#include <algorithm>

#include "core/keys.h"

namespace mirvex::lib::Hotkeys {

namespace {

constexpr std::string_view MODIFIER_SYMBOLS[] = {"⌃", "⌥", "⇧", "⌘"};

bool is_target(const plist::Dict& e, std::string_view id) { return field_value<std::string>(e, "bundleId", "") == id; }

bool holds(const plist::Dict& e, uint32_t code, uint32_t mods) {
  return field_value<int64_t>(e, "code", -1) == code && field_value<int64_t>(e, "mods", -1) == mods;
}

// The length of the modifier symbols that start `label`.
size_t modifier_run(std::string_view label) {
  size_t at = 0;
  for (bool more = true; more;) {
    more = false;
    for (std::string_view s : MODIFIER_SYMBOLS)
      if (label.substr(at).starts_with(s)) {
        at += s.size();
        more = true;
      }
  }
  return at;
}

}  // namespace

std::optional<plist::Dict> entry(const Store& store, std::string_view bundleID) {
  for (plist::Dict& e : store.list(LIST))
    if (is_target(e, bundleID)) return std::move(e);
  return std::nullopt;
}

Binding<bool> enabled(Store& store, std::string bundleID) {
  return {[&store, bundleID] {
            const std::optional<plist::Dict> e = entry(store, bundleID);
            return e && field_value<bool>(*e, "enabled", true);
          },
          [&store, bundleID](bool on) {
            std::vector<plist::Dict> entries = store.list(LIST);
            for (plist::Dict& e : entries)
              if (is_target(e, bundleID)) e["enabled"] = on;
            store.setList(LIST, entries);
          }};
}

void set(Store& store, std::string_view bundleID, const std::optional<Chord>& chord) {
  std::vector<plist::Dict> entries = store.list(LIST);
  std::erase_if(entries, [&](const plist::Dict& e) {
    return is_target(e, bundleID) || (chord && holds(e, chord->code, chord->mods));
  });
  if (chord)
    entries.push_back(plist::Dict{{"bundleId", std::string(bundleID)},
                                  {"code", static_cast<int64_t>(chord->code)},
                                  {"mods", static_cast<int64_t>(chord->mods)},
                                  {"label", chord->label},
                                  {"enabled", true}});
  store.setList(LIST, entries);
}

std::optional<std::string> owner(const Store& store, uint32_t code, uint32_t mods) {
  for (const plist::Dict& e : store.list(LIST))
    if (holds(e, code, mods)) return field_value<std::string>(e, "bundleId", "");
  return std::nullopt;
}

std::string symbols(uint64_t flags) { return keys::symbols(carbon(flags)); }

uint32_t carbon(uint64_t flags) { return keys::carbon_mask(flags); }

std::optional<std::string> name(uint32_t code, std::string_view characters) {
  if (auto n = keys::function_key_name(code)) return std::string(*n);
  if (auto n = keys::special_key_name(code)) return std::string(*n);
  return keys::typed_name(characters);
}

std::string name(uint32_t code, const keys::KeyboardLayout& layout) { return keys::key_name(code, layout); }

bool switcherChord(uint32_t code, uint32_t mods) {
  if (code != keys::TAB && code != keys::SPACE && code != keys::GRAVE) return false;
  const uint32_t m = mods & keys::MASKS_HOLD;  // ⇧ aside
  return m == keys::MASK_CONTROL || m == keys::MASK_OPTION || m == keys::MASK_COMMAND;
}

std::vector<std::string> caps(std::string_view label, const std::optional<std::string>& hyperMods) {
  const size_t run = modifier_run(label);
  const std::string_view mods = label.substr(0, run), key = label.substr(run);
  std::vector<std::string> out;
  if (run > 0 && hyperMods && mods == *hyperMods) {
    out.emplace_back(HYPER_CAP);
  } else {
    for (size_t at = 0; at < run;)
      for (std::string_view s : MODIFIER_SYMBOLS)
        if (mods.substr(at).starts_with(s)) {
          out.emplace_back(s);
          at += s.size();
        }
  }
  if (!key.empty()) out.emplace_back(key);
  return out;
}

std::string hyper(bool shift) { return shift ? "⌃⌥⇧⌘" : "⌃⌥⌘"; }

std::string hyper(const Store& store) { return hyper(store.defaults().boolean("hyperShift")); }

std::optional<std::string> hyperMods(const Store& store) {
  std::optional<std::string> s = store.defaults().string("hyperMods");
  if (s && s->empty()) return std::nullopt;
  return s;
}

}  // namespace mirvex::lib::Hotkeys
