// The first-run flow's logic, apart from its window: the pages and which are shown, where a
// resumed flow opens, moving between pages, what is stored on the way (the page reached under
// `onboardingStep`, `onboarded` at the end), the shortcut choice and the pages' texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirvex::lib {

class Store;

namespace onboarding {

// Stored by raw value.
enum class Step : uint8_t { welcome = 0, access = 1, imports = 2, shortcut = 3, look = 4, outline = 5, tryIt = 6 };
inline constexpr int STEP_COUNT = 7;

// Every step in order; `imports` only when there is something to import.
std::vector<Step> shown(bool imports);
// A resumed flow: the first shown step whose raw value is at least the stored one (0 when
// absent), else `welcome`.
Step start(const std::vector<Step>& shown, std::optional<int64_t> stored);
// The step `delta` away from `from` in `shown` (from counts as the first when not shown);
// none outside the list.
std::optional<Step> moved(const std::vector<Step>& shown, Step from, int delta);
// The step's position in `shown`, from 0 (0 when not shown).
int position(const std::vector<Step>& shown, Step step);

// Records the page reached (and tells the program).
void record(Store& store, Step step);
// Starting: unless resuming, a stored page is forgotten; then a missing one becomes welcome.
void begin(Store& store, bool resume);
std::optional<int64_t> stored_step(Store& store);
// The flow is done: `onboarded` set, `onboardingStep` removed, in one write, then onChange.
void finish(Store& store);
// The "Open at login" choice applied when leaving the access page: `login` follows
// `onboardingLogin` (true when absent or not a bool).
void apply_login(Store& store);

// The shortcut page's two cards: replace the system switcher (⌘ Tab, ⌥ Tab) or keep it
// (⌥ Tab, ⌥ `). Nothing with fewer than two shortcuts; other fields of the entries stay.
void set_shortcuts(Store& store, bool replace);
// The first shortcut holds ⌘ (the "Replace" card is selected).
bool replaces(Store& store);
// The first shortcut's hold modifier, clamped to 0..2: 0 ⌘, 1 ⌥, 2 ⌃.
int64_t hold(Store& store);
const char* hold_symbol(int64_t hold);
const char* hold_name(int64_t hold);

// "AltTab and Raycast are on this Mac. Import what you set up there, or skip and start fresh."
std::string imports_subtitle(bool alttab, bool raycast);
// The footer's primary button.
std::string primary_label(Step step, bool imported, bool tried);
// Page titles and subtitles that do not depend on the store.
std::string title(Step step, bool tried);

}  // namespace onboarding
}  // namespace mirvex::lib
