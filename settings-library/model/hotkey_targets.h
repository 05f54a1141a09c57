// What a hotkey can open (apps, the system commands, settings pages) and how the App Shortcuts
// pane lists them: the filter states and categories, the sort, the search, the section
// summaries and the texts shown when nothing is listed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plist.h"
#include "model/store.h"

namespace mirvex::lib {

struct HotkeyTarget {
  enum class Kind { app, system, settings };
  Kind kind = Kind::app;
  std::string id;  // stored as `bundleId`
  std::string name;
  std::string icon;                 // apps and settings pages: the icon-theme name; system commands: the symbol
  uint32_t colour = 0;              // system commands: the tile's colour, 0xRRGGBB
  std::optional<int64_t> lastUsed;  // seconds since the epoch
  bool operator==(const HotkeyTarget&) const = default;
};

struct SystemCommand {
  std::string_view key, name, symbol;
  uint32_t colour;
};
// The 30 system commands, in the order the pane lists them; their keys are the names the
// program's command table runs ("system:" + key).
extern const std::array<SystemCommand, 30> SYSTEM_COMMANDS;
inline constexpr std::string_view SYSTEM_PREFIX = "system:";

// The targets the pane offers, built once (off the main thread) from the discovered apps and
// settings pages.
struct HotkeyTargets {
  std::vector<HotkeyTarget> apps;      // by name
  std::vector<HotkeyTarget> recent;    // with a last use first, most recent first, then by name
  std::vector<HotkeyTarget> system;    // the table above
  std::vector<HotkeyTarget> settings;  // by name

  // Sorts and derives the lists from what discovery found (duplicates by id: the first wins).
  static HotkeyTargets build(std::vector<HotkeyTarget> apps, std::vector<HotkeyTarget> settings);
  // System commands, then settings pages, then apps.
  std::vector<HotkeyTarget> everything() const;
  const HotkeyTarget* named(std::string_view id) const;
};

// Ascending, as a person sorts names: case and accents second, digits by their value.
void sort_by_name(std::vector<HotkeyTarget>& targets);

// --- Filter and sort of the pane (persisted by the library only).
enum class FilterState { set, enabled, disabled };
enum class FilterCategory { apps, system, settings };
enum class ShortcutSort { recent, name };

struct Choice {
  std::string_view raw, title, symbol;
};
inline constexpr std::array<Choice, 3> STATE_CHOICES{{
    {"set", "Hotkey Set", "command"},
    {"enabled", "Enabled", "checkmark.circle"},
    {"disabled", "Disabled", "xmark.circle"},
}};
inline constexpr std::array<Choice, 3> CATEGORY_CHOICES{{
    {"apps", "Applications", "square.grid.2x2"},
    {"system", "System", "gearshape"},
    {"settings", "System Settings", "switch.2"},
}};
inline constexpr std::array<Choice, 2> SORT_CHOICES{{{"recent", "Last Used", ""}, {"name", "Name", ""}}};

struct ShortcutView {
  std::vector<FilterState> states;         // none: no restriction
  std::vector<FilterCategory> categories;  // none: every category
  ShortcutSort sort = ShortcutSort::recent;

  static ShortcutView read(const Store& store);  // appShortcutsSort, …States, …Categories
  void write(Store& store) const;
  bool operator==(const ShortcutView&) const = default;
};

// Whether a chosen state admits a target with that entry (none: no hotkey).
bool admits(FilterState state, const std::optional<plist::Dict>& entry);

// One category section of the pane.
struct ListedSection {
  FilterCategory category;
  std::string title;
  std::vector<HotkeyTarget> rows;
  std::string summary;  // shown while collapsed
};
struct Listing {
  std::vector<ListedSection> sections;  // only the categories the view shows
  std::string empty;  // "Nothing named “…”." / "Nothing matches this filter." / "" when rows show
};
Listing list_targets(const HotkeyTargets& targets, const std::vector<plist::Dict>& entries, std::string_view search,
                     const ShortcutView& view);

// The filter menu's button label.
std::string filter_label(const ShortcutView& view);

// --- Hyper key controls.
inline constexpr std::array<std::string_view, 10> HYPER_KEYS{
    "None",
    "Caps Lock (⇪)",
    "Left Control (⌃)",
    "Left Shift (⇧)",
    "Left Option (⌥)",
    "Left Command (⌘)",
    "Right Control (⌃)",
    "Right Shift (⇧)",
    "Right Option (⌥)",
    "Right Command (⌘)",
};
inline constexpr std::array<std::string_view, 8> HYPER_MODS{"", "⌃⌥⌘", "⌃⌥⇧⌘", "⌃⌥⇧", "⌃⇧⌘", "⌥⇧⌘", "⌃⌥", "⌥⌘"};
// The menu position of a stored `hyperMods` (the first, "None", when it is not a choice).
size_t hyper_mods_index(std::string_view stored);

}  // namespace mirvex::lib
