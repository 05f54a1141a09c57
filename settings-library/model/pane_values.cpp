#include "model/pane_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/text.h"
#include "model/choices.h"

namespace mirvex::lib {

std::string_view choice_name(Choices choices, int64_t id) {
  for (const Choice& c : choices)
    if (c.id == id) return c.name;
  return choices.empty() ? std::string_view() : choices.front().name;
}

namespace {

std::string tens(double ms) { return std::to_string(std::llround(ms / 10) * 10) + " ms"; }

std::string upper_ascii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

int byte_of(double component) { return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255)); }

}  // namespace

std::string delay_text(double ms) { return std::llround(ms) == 0 ? "At once" : tens(ms); }
std::string fade_text(double ms) { return std::llround(ms) == 0 ? "Off" : tens(ms); }
std::string width_text(double points) { return std::to_string(std::llround(points)) + " pt"; }
std::string percent_text(double percent) { return std::to_string(std::llround(percent)) + "%"; }
std::string tint_text(double tint) {
  const long long v = std::llround(tint);
  if (v == 0) return "None";
  return v < 0 ? "Dark " + std::to_string(-v) : "Light " + std::to_string(v);
}

std::string look_summary(int64_t style, int64_t size_pct, int64_t theme) {
  return std::string(choice_name(STYLES, style)) + ", " + std::to_string(size_pct) + "%, " +
         std::string(choice_name(THEMES, theme));
}

std::string shortcut_keys(int64_t hold, int64_t key) {
  static constexpr std::array<std::string_view, 3> SYMBOLS{"⌘", "⌥", "⌃"};
  static constexpr std::array<std::string_view, 3> KEYS{"Tab", "`", "Space"};
  return std::string(SYMBOLS[std::clamp<int64_t>(hold, 0, 2)]) + std::string(KEYS[std::clamp<int64_t>(key, 0, 2)]);
}

std::string exception_summary(int64_t hide, int64_t ignore) {
  std::string s(choice_name(EXCEPTION_HIDE, hide));
  if (ignore == 1) s += ", shortcuts pass to it in full screen";
  if (ignore == 2) s += ", shortcuts always pass to it";
  return s;
}

std::string controls_footer(bool search, bool hints) {
  std::string s = search
                      ? "Any other key starts a search that narrows the list to matching names; Delete and Esc undo it."
                      : "Any other key starts typing a name and selects the best match.";
  s += " Once you type, every key goes to the name.";
  if (hints) s += " 1 to 9 and 0 pick the first ten items.";
  s += " ; opens these settings. Leave a key empty to turn its action off.";
  return s;
}

std::string last_letter(std::string_view typed) {
  std::string s = text::well_formed(typed);
  if (s.empty()) return {};
  std::string rest = s;
  text::pop_utf8(rest);
  return text::lower(std::string_view(s).substr(rest.size()));
}

std::optional<std::string> letter_clash(size_t index, const std::array<std::string, ACTIONS.size()>& letters,
                                        bool vim) {
  if (index >= ACTIONS.size()) return std::nullopt;
  const std::string mine = text::lower(letters[index]);
  if (mine.empty()) return std::nullopt;
  if (vim && std::string_view("hjkl").find(mine) != std::string_view::npos && mine.size() == 1)
    return "H J K L move the selection, so " + upper_ascii(mine) + " does not reach " +
           text::lower(ACTIONS[index].name) + ".";
  for (size_t i = 0; i < ACTIONS.size(); ++i)
    if (i != index && text::lower(letters[i]) == mine)
      return std::string(ACTIONS[i].name) + " uses " + upper_ascii(mine) + " too.";
  return std::nullopt;
}

std::string color_string(const Color& c) {
  char buf[16];
  if (c.a >= 1) std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte_of(c.r), byte_of(c.g), byte_of(c.b));
  else std::snprintf(buf, sizeof buf, "0x%02X%02X%02X%02X", byte_of(c.a), byte_of(c.r), byte_of(c.g), byte_of(c.b));
  return buf;
}

}  // namespace mirvex::lib
