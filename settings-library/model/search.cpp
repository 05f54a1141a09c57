#include "model/search.h"

#include "core/text.h"

namespace mirvex::lib {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

SearchStep search_step(std::string_view query, std::string_view applied) {
  const std::string_view text = trimmed(query);
  return {std::string(text), !text.empty() && !applied.empty()};
}

bool section_matches(std::string_view pane_title, std::string_view title, const std::vector<std::string>& words,
                     std::string_view applied) {
  if (applied.empty()) return true;
  const std::string q = text::lower(applied);
  const auto contains = [&q](std::string_view s) { return text::lower(s).find(q) != std::string::npos; };
  if (contains(pane_title) || contains(title)) return true;
  for (const std::string& w : words)
    if (contains(w)) return true;
  return false;
}

}  // namespace mirvex::lib
