#include "sys/sim/desktop_keys.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace mirvex::sys::sim {

namespace {

constexpr std::string_view PREFIX = "sim:";

std::optional<std::string> key_of(std::string_view setting) {
  if (!setting.starts_with(PREFIX)) return std::nullopt;
  return std::string(setting.substr(PREFIX.size()));
}

}  // namespace

std::string chords_text(const std::vector<Chord>& chords) {
  std::string out;
  for (const Chord& c : chords) {
    if (!out.empty()) out += ' ';
    out += std::to_string(c.keycode) + "/" + std::to_string(c.mask);
  }
  return out;
}

std::vector<Chord> parse_chords(std::string_view text) {
  std::vector<Chord> out;
  std::istringstream words{std::string(text)};
  std::string word;
  while (words >> word) {
    const size_t slash = word.find('/');
    if (slash == std::string::npos) continue;
    Chord c;
    const char* end = word.data() + word.size();
    const auto a = std::from_chars(word.data(), word.data() + slash, c.keycode);
    const auto b = std::from_chars(word.data() + slash + 1, end, c.mask);
    if (a.ec == std::errc{} && a.ptr == word.data() + slash && b.ec == std::errc{} && b.ptr == end) out.push_back(c);
  }
  return out;
}

std::optional<std::string> DesktopKeys::effective(const std::string& key) const {
  if (auto v = values.find(key); v != values.end()) return v->second;
  if (auto d = defaults.find(key); d != defaults.end()) return d->second;
  return std::nullopt;
}

bool DesktopKeys::holds(const Chord& chord) const {
  std::set<std::string> keys;
  for (const auto& [k, v] : defaults) keys.insert(k);
  for (const auto& [k, v] : values) keys.insert(k);
  for (const std::string& k : keys) {
    const std::vector<Chord> bound = parse_chords(effective(k).value_or(""));
    if (std::find(bound.begin(), bound.end(), chord) != bound.end()) return true;
  }
  return false;
}

DesktopBindings DesktopKeys::plan(const std::vector<Chord>& chords) const {
  DesktopBindings out{name, settable, {}};
  if (!settable) return out;
  std::set<std::string> keys;
  for (const auto& [k, v] : defaults) keys.insert(k);
  for (const auto& [k, v] : values) keys.insert(k);
  for (const std::string& k : keys) {
    std::vector<Chord> kept, hit;
    for (const Chord& c : parse_chords(effective(k).value_or("")))
      (std::find(chords.begin(), chords.end(), c) != chords.end() ? hit : kept).push_back(c);
    if (hit.empty()) continue;
    BindingChange change;
    change.setting = std::string(PREFIX) + k;
    if (auto v = values.find(k); v != values.end()) change.before = v->second;
    change.after = chords_text(kept);
    change.chords = hit;
    out.changes.push_back(std::move(change));
  }
  return out;
}

std::optional<std::optional<std::string>> DesktopKeys::read(std::string_view setting) const {
  const std::optional<std::string> key = key_of(setting);
  if (!key || !settable) return std::nullopt;
  if (auto v = values.find(*key); v != values.end()) return std::optional<std::string>(v->second);
  return std::optional<std::string>();
}

bool DesktopKeys::write(std::string_view setting, const std::optional<std::string>& value) {
  const std::optional<std::string> key = key_of(setting);
  if (!key || !settable || write_fails) return false;
  if (value) values[*key] = *value;
  else values.erase(*key);
  return true;
}

}  // namespace mirvex::sys::sim
