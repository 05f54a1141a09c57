#include "model/hotkey_targets.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/text.h"
#include "model/hotkeys.h"

namespace mirvex::lib {

namespace {

constexpr uint32_t GRAY = 0x8E8E93, PURPLE = 0xAF52DE, RED = 0xFF3B30, GREEN = 0x34C759, BLUE = 0x007AFF,
                   INDIGO = 0x5856D6, ORANGE = 0xFF9500;

template <class E, size_t N>
std::optional<E> parse_choice(const std::array<Choice, N>& table, std::string_view raw) {
  for (size_t i = 0; i < N; ++i)
    if (table[i].raw == raw) return static_cast<E>(i);
  return std::nullopt;
}

// "a,b" → the known choices in the order written, each once.
template <class E, size_t N>
std::vector<E> parse_list(const std::array<Choice, N>& table, std::string_view text) {
  std::vector<E> out;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    if (auto e = parse_choice<E>(table, text.substr(0, comma)))
      if (std::find(out.begin(), out.end(), *e) == out.end()) out.push_back(*e);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return out;
}

template <class E, size_t N>
std::string join_list(const std::array<Choice, N>& table, const std::vector<E>& chosen) {
  std::string out;
  for (E e : chosen) {
    if (!out.empty()) out += ',';
    out += table[static_cast<size_t>(e)].raw;
  }
  return out;
}

std::string summary(const std::vector<HotkeyTarget>& rows, const std::vector<plist::Dict>& entries) {
  size_t with = 0;
  for (const HotkeyTarget& t : rows)
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const plist::Dict& e) { return field_value<std::string>(e, "bundleId", "") == t.id; }))
      ++with;
  if (with == 0) return "No hotkeys set";
  return std::to_string(with) + " of " + std::to_string(rows.size()) + " have a hotkey";
}

std::optional<plist::Dict> entry_of(const std::vector<plist::Dict>& entries, const std::string& id) {
  for (const plist::Dict& e : entries)
    if (field_value<std::string>(e, "bundleId", "") == id) return e;
  return std::nullopt;
}

}  // namespace

const std::array<SystemCommand, 30> SYSTEM_COMMANDS{{
    {"ejectdisks", "Eject All Disks", "eject.fill", GRAY},
    {"emptytrash", "Empty Trash", "trash.fill", GRAY},
    {"hideothers", "Hide All Apps Except Frontmost", "eye.slash.fill", GRAY},
    {"lock", "Lock Screen", "lock.fill", GRAY},
    {"logout", "Log Out", "rectangle.portrait.and.arrow.right", PURPLE},
    {"nexttrack", "Next Track", "forward.fill", GRAY},
    {"opentrash", "Open Trash", "trash", GRAY},
    {"playpause", "Play / Pause", "playpause.fill", GRAY},
    {"previoustrack", "Previous Track", "backward.fill", GRAY},
    {"quitall", "Quit All Apps", "xmark.square.fill", RED},
    {"quitothers", "Quit All Apps Except Frontmost", "xmark.square", RED},
    {"restart", "Restart", "arrow.clockwise", GREEN},
    {"restartfront", "Restart Frontmost App", "arrow.triangle.2.circlepath", RED},
    {"volume0", "Set Volume to 0%", "speaker.slash.fill", GRAY},
    {"volume25", "Set Volume to 25%", "speaker.wave.1.fill", GRAY},
    {"volume50", "Set Volume to 50%", "speaker.wave.2.fill", GRAY},
    {"volume75", "Set Volume to 75%", "speaker.wave.2.fill", GRAY},
    {"volume100", "Set Volume to 100%", "speaker.wave.3.fill", GRAY},
    {"showdesktop", "Show Desktop", "menubar.dock.rectangle", BLUE},
    {"screensaver", "Show Screen Saver", "tv", INDIGO},
    {"shutdown", "Shut Down", "power", ORANGE},
    {"sleep", "Sleep", "moon.fill", GRAY},
    {"displaysleep", "Sleep Displays", "display", GRAY},
    {"hiddenfiles", "Toggle Hidden Files", "eye.fill", GRAY},
    {"mute", "Toggle Mute", "speaker.slash", GRAY},
    {"stagemanager", "Toggle Stage Manager", "squares.leading.rectangle", GRAY},
    {"appearance", "Toggle System Appearance", "circle.lefthalf.filled", GRAY},
    {"volumedown", "Turn Volume Down", "speaker.minus.fill", GRAY},
    {"volumeup", "Turn Volume Up", "speaker.plus.fill", GRAY},
    {"unhideall", "Unhide All Hidden Apps", "eye", GRAY},
}};

void sort_by_name(std::vector<HotkeyTarget>& targets) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getDefault(), status));
  if (U_SUCCESS(status) && collator) {
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    std::stable_sort(targets.begin(), targets.end(), [&](const HotkeyTarget& a, const HotkeyTarget& b) {
      UErrorCode s = U_ZERO_ERROR;
      return collator->compareUTF8(a.name, b.name, s) == UCOL_LESS;
    });
    return;
  }
  std::stable_sort(targets.begin(), targets.end(), [](const HotkeyTarget& a, const HotkeyTarget& b) {
    return text::lower(a.name) < text::lower(b.name);
  });
}

HotkeyTargets HotkeyTargets::build(std::vector<HotkeyTarget> apps, std::vector<HotkeyTarget> settings) {
  HotkeyTargets t;
  for (auto* list : {&apps, &settings}) {
    std::set<std::string> seen;
    std::erase_if(*list, [&](const HotkeyTarget& x) { return !seen.insert(x.id).second; });
    sort_by_name(*list);
  }
  t.apps = std::move(apps);
  t.settings = std::move(settings);
  t.recent = t.apps;
  // Used ones first, most recent first; the rest keep their name order.
  std::stable_sort(t.recent.begin(), t.recent.end(), [](const HotkeyTarget& a, const HotkeyTarget& b) {
    if (a.lastUsed.has_value() != b.lastUsed.has_value()) return a.lastUsed.has_value();
    return a.lastUsed && *a.lastUsed > *b.lastUsed;
  });
  for (const SystemCommand& c : SYSTEM_COMMANDS)
    t.system.push_back(HotkeyTarget{HotkeyTarget::Kind::system, std::string(SYSTEM_PREFIX) + std::string(c.key),
                                    std::string(c.name), std::string(c.symbol), c.colour, std::nullopt});
  return t;
}

std::vector<HotkeyTarget> HotkeyTargets::everything() const {
  std::vector<HotkeyTarget> out = system;
  out.insert(out.end(), settings.begin(), settings.end());
  out.insert(out.end(), apps.begin(), apps.end());
  return out;
}

const HotkeyTarget* HotkeyTargets::named(std::string_view id) const {
  for (const auto* list : {&system, &settings, &apps})
    for (const HotkeyTarget& t : *list)
      if (t.id == id) return &t;
  return nullptr;
}

ShortcutView ShortcutView::read(const Store& store) {
  const Defaults& d = store.defaults();
  ShortcutView v;
  v.states = parse_list<FilterState>(STATE_CHOICES, d.string("appShortcutsStates").value_or(""));
  v.categories = parse_list<FilterCategory>(CATEGORY_CHOICES, d.string("appShortcutsCategories").value_or(""));
  v.sort = parse_choice<ShortcutSort>(SORT_CHOICES, d.string("appShortcutsSort").value_or(""))
               .value_or(ShortcutSort::recent);
  return v;
}

void ShortcutView::write(Store& store) const {
  const ShortcutView before = read(store);
  if (before.states != states) store.put("appShortcutsStates", join_list(STATE_CHOICES, states));
  if (before.categories != categories) store.put("appShortcutsCategories", join_list(CATEGORY_CHOICES, categories));
  if (before.sort != sort) store.put("appShortcutsSort", std::string(SORT_CHOICES[static_cast<size_t>(sort)].raw));
}

bool admits(FilterState state, const std::optional<plist::Dict>& entry) {
  if (!entry) return false;
  switch (state) {
    case FilterState::set: return true;
    case FilterState::enabled: return field_value<bool>(*entry, "enabled", true);
    case FilterState::disabled: return !field_value<bool>(*entry, "enabled", true);
  }
  return false;
}

Listing list_targets(const HotkeyTargets& targets, const std::vector<plist::Dict>& entries, std::string_view search,
                     const ShortcutView& view) {
  const std::string query = text::lower(search);
  const auto named = [&](const HotkeyTarget& t) {
    return query.empty() || text::lower(t.name).find(query) != std::string::npos;
  };
  const auto chosen = [&](const HotkeyTarget& t) {
    if (view.states.empty()) return true;
    const std::optional<plist::Dict> e = entry_of(entries, t.id);
    return std::any_of(view.states.begin(), view.states.end(), [&](FilterState s) { return admits(s, e); });
  };
  Listing out;
  size_t rows = 0, by_name = 0;
  for (size_t c = 0; c < CATEGORY_CHOICES.size(); ++c) {
    const auto category = static_cast<FilterCategory>(c);
    if (!view.categories.empty() &&
        std::find(view.categories.begin(), view.categories.end(), category) == view.categories.end())
      continue;
    const std::vector<HotkeyTarget>& all = category == FilterCategory::apps
                                               ? (view.sort == ShortcutSort::recent ? targets.recent : targets.apps)
                                           : category == FilterCategory::system ? targets.system
                                                                                : targets.settings;
    ListedSection section{category, std::string(CATEGORY_CHOICES[c].title), {}, {}};
    for (const HotkeyTarget& t : all) {
      if (!named(t)) continue;
      ++by_name;
      if (chosen(t)) section.rows.push_back(t);
    }
    rows += section.rows.size();
    section.summary = summary(section.rows, entries);
    out.sections.push_back(std::move(section));
  }
  if (rows == 0 && !query.empty() && by_name == 0) out.empty = "Nothing named “" + std::string(search) + "”.";
  else if (rows == 0 && (!view.states.empty() || !view.categories.empty())) out.empty = "Nothing matches this filter.";
  return out;
}

std::string filter_label(const ShortcutView& view) {
  std::vector<std::string_view> titles;
  for (FilterState s : view.states) titles.push_back(STATE_CHOICES[static_cast<size_t>(s)].title);
  for (FilterCategory c : view.categories) titles.push_back(CATEGORY_CHOICES[static_cast<size_t>(c)].title);
  if (titles.empty()) return "Filter";
  if (titles.size() == 1) return "Filter: " + std::string(titles.front());
  if (view.states.empty()) return std::to_string(titles.size()) + " categories";
  return std::to_string(titles.size()) + " filters";
}

size_t hyper_mods_index(std::string_view stored) {
  for (size_t i = 0; i < HYPER_MODS.size(); ++i)
    if (HYPER_MODS[i] == stored) return i;
  return 0;
}

}  // namespace mirvex::lib
