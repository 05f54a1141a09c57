// The settings window's search: when a typed query takes effect, and which sections it shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirvex::lib {

inline constexpr int SEARCH_DELAY_MS = 120;

// What a change of the search field does: the text to apply (trimmed of white space), and
// whether to wait SEARCH_DELAY_MS first. Typing into a search in force waits, so that each
// keystroke does not re-lay the whole window; starting or clearing a search applies at once.
struct SearchStep {
  std::string text;
  bool wait = false;
};
SearchStep search_step(std::string_view query, std::string_view applied);

// A section is shown for `applied` when its pane's title, its own title or one of its words
// contains it, letter case ignored (full Unicode lower-casing). An empty `applied` matches all.
bool section_matches(std::string_view pane_title, std::string_view title, const std::vector<std::string>& words,
                     std::string_view applied);

}  // namespace mirvex::lib
