#include "model/onboarding.h"

#include <algorithm>
#include <array>

#include "model/store.h"

namespace mirvex::lib::onboarding {

namespace {

constexpr const char* STEP_KEY = "onboardingStep";

int64_t raw(Step s) { return static_cast<int64_t>(s); }

}  // namespace

std::vector<Step> shown(bool imports) {
  std::vector<Step> out;
  for (int i = 0; i < STEP_COUNT; ++i)
    if (static_cast<Step>(i) != Step::imports || imports) out.push_back(static_cast<Step>(i));
  return out;
}

Step start(const std::vector<Step>& shown, std::optional<int64_t> stored) {
  const int64_t at = stored.value_or(0);
  for (Step s : shown)
    if (raw(s) >= at) return s;
  return Step::welcome;
}

int position(const std::vector<Step>& shown, Step step) {
  const auto it = std::ranges::find(shown, step);
  return it == shown.end() ? 0 : static_cast<int>(it - shown.begin());
}

std::optional<Step> moved(const std::vector<Step>& shown, Step from, int delta) {
  const int to = position(shown, from) + delta;
  if (to < 0 || to >= static_cast<int>(shown.size())) return std::nullopt;
  return shown[static_cast<size_t>(to)];
}

void record(Store& store, Step step) { store.put(STEP_KEY, raw(step)); }

std::optional<int64_t> stored_step(Store& store) {
  if (!store.defaults().has(STEP_KEY)) return std::nullopt;
  return store.defaults().integer(STEP_KEY);
}

void begin(Store& store, bool resume) {
  if (!resume) store.defaults().remove(STEP_KEY);
  if (!store.defaults().has(STEP_KEY)) store.defaults().set(STEP_KEY, int64_t{0});
}

void finish(Store& store) {
  store.defaults().write({{"onboarded", true}}, {STEP_KEY});
  store.onChange();
}

void apply_login(Store& store) {
  const std::optional<plist::Value> chosen = store.defaults().object("onboardingLogin");
  const bool* b = chosen ? chosen->get<bool>() : nullptr;
  const bool login = b ? *b : true;
  if (store.defaults().boolean("login") != login) store.put("login", login);
}

void set_shortcuts(Store& store, bool replace) {
  std::vector<plist::Dict> list = store.list("shortcuts");
  if (list.size() < 2) return;
  list[0]["enabled"] = true;
  list[0]["hold"] = int64_t{replace ? 0 : 1};
  list[0]["key"] = int64_t{0};
  list[1]["enabled"] = true;
  list[1]["hold"] = int64_t{1};
  list[1]["key"] = int64_t{replace ? 0 : 1};
  store.setList("shortcuts", list);
}

int64_t hold(Store& store) {
  const std::vector<plist::Dict> list = store.list("shortcuts");
  const int64_t h = list.empty() ? 0 : field_value<int64_t>(list[0], "hold", 0);
  return std::clamp<int64_t>(h, 0, 2);
}

bool replaces(Store& store) {
  const std::vector<plist::Dict> list = store.list("shortcuts");
  return list.empty() || field_value<int64_t>(list[0], "hold", 0) == 0;
}

const char* hold_symbol(int64_t hold) {
  static constexpr std::array<const char*, 3> SYMBOLS = {"⌘", "⌥", "⌃"};
  return SYMBOLS[static_cast<size_t>(std::clamp<int64_t>(hold, 0, 2))];
}

const char* hold_name(int64_t hold) {
  static constexpr std::array<const char*, 3> NAMES = {"command", "option", "control"};
  return NAMES[static_cast<size_t>(std::clamp<int64_t>(hold, 0, 2))];
}

std::string imports_subtitle(bool alttab, bool raycast) {
  std::string names = alttab && raycast ? "AltTab and Raycast" : alttab ? "AltTab" : "Raycast";
  return names + (alttab && raycast ? " are" : " is") +
         " on this Mac. Import what you set up there, or skip and start fresh.";
}

std::string primary_label(Step step, bool imported, bool tried) {
  switch (step) {
    case Step::welcome: return "Get Started";
    case Step::imports: return imported ? "Continue" : "Skip";
    case Step::tryIt: return tried ? "Done" : "Skip";
    default: return "Continue";
  }
}

std::string title(Step step, bool tried) {
  switch (step) {
    case Step::welcome: return "Every window, one shortcut";
    case Step::access: return "Give mirvex access";
    case Step::imports: return "Bring your settings";
    case Step::shortcut: return "Choose your shortcut";
    case Step::look: return "Pick a look";
    case Step::outline: return "See where you are";
    case Step::tryIt: return tried ? "You’re all set" : "Try it now";
  }
  return {};
}

}  // namespace mirvex::lib::onboarding
