// Settings that cannot all work at once, as messages for the settings window: two enabled
// switcher shortcuts with the same keys, and action letters that H J K L navigation takes.
#pragma once

#include <string>
#include <vector>

#include "core/defaults.h"

namespace mirvex::lib {

// In order: every pair of enabled shortcuts (by position) whose `hold` and `key` match (both
// absent, or both present and equal) — "Shortcut 1 and 3 use the same keys."; then, when `vim`
// is on, each action whose letter is one of h j k l — "Close window uses K, which H J K L
// navigation takes.".
std::vector<std::string> conflicts(const Defaults& defaults);

}  // namespace mirvex::lib
