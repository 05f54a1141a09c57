#include "model/conflicts.h"

#include <fmt/format.h>

#include <cctype>
#include <optional>
#include <utility>

#include "model/actions.h"
#include "model/store.h"

namespace mirvex::lib {

namespace {

std::optional<plist::Value> present(const plist::Dict& entry, std::string_view name) {
  const plist::Value* v = plist::lookup(entry, name);
  return v ? std::optional<plist::Value>(*v) : std::nullopt;
}

std::string ascii_case(std::string s, int (*to)(int)) {
  for (char& c : s) c = static_cast<char>(to(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<std::string> conflicts(const Defaults& defaults) {
  std::vector<std::string> out;

  std::vector<std::pair<size_t, const plist::Dict*>> enabled;
  const std::vector<plist::Dict> shortcuts = defaults.list("shortcuts");
  for (size_t i = 0; i < shortcuts.size(); ++i)
    if (field_value<bool>(shortcuts[i], "enabled", false)) enabled.emplace_back(i, &shortcuts[i]);
  for (size_t a = 0; a < enabled.size(); ++a)
    for (size_t b = a + 1; b < enabled.size(); ++b) {
      const plist::Dict& x = *enabled[a].second;
      const plist::Dict& y = *enabled[b].second;
      if (present(x, "hold") == present(y, "hold") && present(x, "key") == present(y, "key"))
        out.push_back(fmt::format("Shortcut {} and {} use the same keys.", enabled[a].first + 1, enabled[b].first + 1));
    }

  if (defaults.boolean("vim"))
    for (const Action& action : ACTIONS) {
      const std::string letter = ascii_case(defaults.string(action.key).value_or(""), std::tolower);
      if (!letter.empty() && std::string_view("hjkl").find(letter) != std::string_view::npos)
        out.push_back(
            fmt::format("{} uses {}, which H J K L navigation takes.", action.name, ascii_case(letter, std::toupper)));
    }
  return out;
}

}  // namespace mirvex::lib
