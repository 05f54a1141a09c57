// The hotkey recorder's logic, the Hotkeys functions and the App Shortcuts pane's listing rules,
// headless, over a real preferences file in a fresh configuration folder.
#include <gtest/gtest.h>

#include "core/keys.h"
#include "core/system_commands.h"
#include "model/hotkey_targets.h"
#include "model/hotkeys.h"
#include "model/recorder.h"
#include "unit/config_dir.h"

namespace mirvex::lib {
namespace {

using keys::FLAG_COMMAND, keys::FLAG_CONTROL, keys::FLAG_OPTION, keys::FLAG_SHIFT;
constexpr uint64_t CTRL_OPT_CMD = FLAG_CONTROL | FLAG_OPTION | FLAG_COMMAND;

plist::Dict hotkey(std::string id, int64_t code, int64_t mods, std::string label, std::optional<bool> enabled = {}) {
  plist::Dict d{{"bundleId", std::move(id)}, {"code", code}, {"mods", mods}, {"label", std::move(label)}};
  if (enabled) d["enabled"] = *enabled;
  return d;
}

class HotkeysTest : public testing_config::ConfigDirTest {
 protected:
  void SetUp() override {
    ConfigDirTest::SetUp();
    store_ = std::make_unique<Store>(Defaults());
    store_->onChange = [this] { ++changes_; };
  }
  Store& store() { return *store_; }
  std::vector<plist::Dict> stored() { return Defaults().list("appHotkeys"); }
  // A recorder for `id`, with names from a small table and a display where `grabbed` is taken.
  RecorderState recorder(std::string id, std::vector<Hotkeys::Chord> grabbed = {}) {
    return RecorderState(
        store(), id, id,
        [](const std::string& other) { return other == "org.gnome.Calculator" ? "Calculator" : other; },
        [grabbed](uint32_t code, uint32_t mods) {
          return std::any_of(grabbed.begin(), grabbed.end(),
                             [&](const Hotkeys::Chord& c) { return c.code == code && c.mods == mods; });
        });
  }

  std::unique_ptr<Store> store_;
  int changes_ = 0;
};

TEST_F(HotkeysTest, RecordingValidatesInTheRuleOrder) {
  store().setList("appHotkeys", {hotkey("org.gnome.Calculator", 37, 6400, "⌃⌥⌘L", false)});
  using K = Problem::Kind;
  struct Case {
    const char* what;
    uint32_t code;
    uint64_t flags;
    const char* chars;
    std::optional<K> problem;
    const char* label;
  };
  const Case cases[] = {
      {"free ⌃⌥⌘K is stored", 40, CTRL_OPT_CMD, "k", std::nullopt, "⌃⌥⌘K"},
      {"⇧K", 40, FLAG_SHIFT, "k", K::unsupported, "⇧K"},
      {"K alone", 40, 0, "k", K::unsupported, "K"},
      {"F5 alone needs no modifier", 96, 0, "", std::nullopt, "F5"},
      {"⌘F5", 96, FLAG_COMMAND, "", K::appCommand, "⌘F5"},
      {"⌘⇧K", 40, FLAG_COMMAND | FLAG_SHIFT, "k", K::appCommand, "⇧⌘K"},
      {"⌥⇥", 48, FLAG_OPTION, "", K::switcher, "⌥⇥"},
      {"⌃⇧ and the key left of 1", 50, FLAG_CONTROL | FLAG_SHIFT, "`", K::switcher, "⌃⇧`"},
      {"⌘⇥ is an app command first", 48, FLAG_COMMAND, "", K::appCommand, "⌘⇥"},
      {"⌃⌥⇥ is no switcher chord", 48, FLAG_CONTROL | FLAG_OPTION, "", std::nullopt, "⌃⌥⇥"},
      {"held by a disabled entry of another app", 37, CTRL_OPT_CMD, "l", K::taken, "⌃⌥⌘L"},
      {"⌘⌫ records instead of deleting", 51, FLAG_COMMAND, "", K::appCommand, "⌘⌫"},
      {"held by another program", 14, FLAG_CONTROL | FLAG_OPTION, "e", K::grabbed, "⌃⌥E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hotkeys::set(store(), "xterm", std::nullopt);
    RecorderState r = recorder("xterm", {{14, keys::MASK_CONTROL | keys::MASK_OPTION, ""}});
    EXPECT_EQ(r.key_down(c.code, c.flags, c.chars), RecorderState::Outcome::consumed);
    const std::optional<plist::Dict> e = Hotkeys::entry(store(), "xterm");
    if (c.problem) {
      ASSERT_TRUE(r.problem());
      EXPECT_EQ(r.problem()->kind, *c.problem);
      EXPECT_EQ(r.problem()->chord.label, c.label);
      EXPECT_FALSE(e) << "nothing is stored with a problem";
    } else {
      EXPECT_FALSE(r.problem());
      ASSERT_TRUE(e);
      EXPECT_EQ(field_value<std::string>(*e, "label", ""), c.label);
      EXPECT_EQ(field_value<int64_t>(*e, "code", -1), c.code);
      EXPECT_EQ(field_value<int64_t>(*e, "mods", -1), Hotkeys::carbon(c.flags));
    }
  }
  // The chord the recorder documentation spells out in numbers.
  RecorderState r = recorder("xterm");
  r.key_down(40, CTRL_OPT_CMD, "k");
  const std::optional<plist::Dict> e = Hotkeys::entry(store(), "xterm");
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, hotkey("xterm", 40, 6400, "⌃⌥⌘K", true));
}

TEST_F(HotkeysTest, TakenThenReturnMovesTheChordAndTheTakenLineNamesTheOwner) {
  store().setList("appHotkeys",
                  {hotkey("org.gnome.Calculator", 40, 6400, "⌃⌥⌘K", false), hotkey("firefox", 17, 6400, "⌃⌥⌘T")});
  RecorderState r = recorder("xterm");
  r.key_down(40, CTRL_OPT_CMD, "k");
  ASSERT_TRUE(r.problem());
  EXPECT_EQ(r.problem_line(), (RecorderLine{"Already used by ", "Calculator", RecorderLine::Tone::normal}));
  EXPECT_EQ(r.hint(), "Overwrite it or record a new hotkey");
  EXPECT_EQ(r.footer(), (std::vector<FooterText>{{"Back", "esc"}, {"Overwrite", "↩"}}));
  EXPECT_TRUE(r.dimmed());
  EXPECT_EQ(r.caps_row(), (std::vector<std::string>{"✦", "K"}));  // hyperMods defaults to ⌃⌥⌘

  EXPECT_EQ(r.key_down(keys::RETURN, 0, "\r"), RecorderState::Outcome::consumed);
  EXPECT_FALSE(r.problem());
  const std::vector<plist::Dict> after = stored();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], hotkey("firefox", 17, 6400, "⌃⌥⌘T"));
  EXPECT_EQ(after[1], hotkey("xterm", 40, 6400, "⌃⌥⌘K", true));
  EXPECT_EQ(Hotkeys::owner(store(), 40, 6400), "xterm");
  // With no problem, ↩ closes.
  EXPECT_EQ(r.key_down(keys::ENTER, 0, ""), RecorderState::Outcome::close);
}

TEST_F(HotkeysTest, ControlKeysOfThePopover) {
  store().setList("appHotkeys", {hotkey("xterm", 40, 6400, "⌃⌥⌘K")});
  RecorderState r = recorder("xterm");
  using O = RecorderState::Outcome;
  // Recording the combination the target holds stores it again without a problem.
  r.key_down(40, CTRL_OPT_CMD, "k");
  EXPECT_FALSE(r.problem());
  EXPECT_EQ(stored(), (std::vector<plist::Dict>{hotkey("xterm", 40, 6400, "⌃⌥⌘K", true)}));
  EXPECT_EQ(r.problem_line(), (RecorderLine{"Press ⌫ to delete", "", RecorderLine::Tone::secondary}));
  EXPECT_EQ(r.hint(), "or record a new hotkey");
  EXPECT_EQ(r.footer(), (std::vector<FooterText>{{"Close", "esc"}}));

  // Modifiers held show as caps, pass through, and hide the delete hint.
  EXPECT_EQ(r.flags_changed(FLAG_CONTROL | FLAG_OPTION | keys::FLAG_CAPS), O::pass);
  EXPECT_EQ(r.caps_row(), (std::vector<std::string>{"⌃", "⌥"}));
  EXPECT_EQ(r.problem_line(), RecorderLine{});
  r.flags_changed(0);

  // A problem: esc clears it first, then closes; ↩ with a non-taken problem does nothing.
  r.key_down(40, FLAG_SHIFT, "k");
  ASSERT_TRUE(r.problem());
  EXPECT_EQ(r.problem_line(), (RecorderLine{"This key combination isn’t supported", "", RecorderLine::Tone::red}));
  EXPECT_EQ(r.hint(), "Discard or record a new hotkey");
  EXPECT_EQ(r.key_down(keys::RETURN, 0, ""), O::consumed);
  EXPECT_TRUE(r.problem());
  EXPECT_EQ(r.key_down(keys::ESCAPE, 0, ""), O::consumed);
  EXPECT_FALSE(r.problem());
  EXPECT_EQ(r.key_down(keys::ESCAPE, 0, ""), O::close);

  // ⌫ and ⌦ delete, clearing a problem.
  r.key_down(40, FLAG_COMMAND, "k");
  EXPECT_EQ(r.problem_line().text, "Apps use ⌘ shortcuts for their own commands");
  EXPECT_EQ(r.hint(), "Add ⌥ or ⌃, or record a new hotkey");
  EXPECT_EQ(r.key_down(117, 0, ""), O::consumed);
  EXPECT_FALSE(r.problem());
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(r.hint(), "Record a new hotkey");
  EXPECT_TRUE(r.caps_row().empty());  // "Press a key combination"

  // A key without a name, or without a stored code, is ignored.
  EXPECT_EQ(r.key_down(37, CTRL_OPT_CMD, "\x01"), O::consumed);
  EXPECT_EQ(r.key_down(std::nullopt, CTRL_OPT_CMD, "ö"), O::consumed);
  EXPECT_FALSE(r.problem());
  EXPECT_TRUE(stored().empty());

  // The program is told while the popover is shown.
  r.begin();
  EXPECT_TRUE(Defaults().boolean("recordingHotkey"));
  r.end();
  EXPECT_FALSE(Defaults().boolean("recordingHotkey"));
}

TEST_F(HotkeysTest, EnabledAndOwner) {
  store().setList("appHotkeys", {hotkey("a", 1, 6400, "⌃⌥⌘S"), hotkey("b", 2, 6400, "⌃⌥⌘D", false),
                                 hotkey("a", 3, 6400, "⌃⌥⌘F", true)});
  EXPECT_TRUE(Hotkeys::enabled(store(), "a").get()) << "absent counts as enabled";
  EXPECT_FALSE(Hotkeys::enabled(store(), "b").get());
  EXPECT_FALSE(Hotkeys::enabled(store(), "none").get());
  const int before = changes_;
  Hotkeys::enabled(store(), "a").set(false);
  EXPECT_EQ(changes_, before + 1);
  for (const plist::Dict& e : stored())
    if (field_value<std::string>(e, "bundleId", "") == "a") {
      EXPECT_FALSE(field_value<bool>(e, "enabled", true));
    }
  EXPECT_EQ(Hotkeys::owner(store(), 2, 6400), "b");
  EXPECT_EQ(Hotkeys::owner(store(), 2, 6144), std::nullopt);
  // A lock screen hotkey is stored under the command's identifier.
  Hotkeys::set(store(), "system:lock", Hotkeys::Chord{37, 6400, "⌃⌥⌘L"});
  EXPECT_EQ(Hotkeys::owner(store(), 37, 6400), "system:lock");
}

TEST_F(HotkeysTest, CapsAndNames) {
  struct Case {
    const char* label;
    std::optional<std::string> hyper;
    std::vector<std::string> caps;
  };
  for (const Case& c :
       {Case{"⌃⌥⌘K", "⌃⌥⌘", {"✦", "K"}}, Case{"⌃⌥K", "⌃⌥⌘", {"⌃", "⌥", "K"}},
        Case{"⌃⌥⇧⌘F5", "⌃⌥⌘", {"⌃", "⌥", "⇧", "⌘", "F5"}}, Case{"F5", "⌃⌥⌘", {"F5"}}, Case{"⌃⌥", "⌃⌥", {"✦"}},
        Case{"⌃⌥⌘K", std::nullopt, {"⌃", "⌥", "⌘", "K"}}, Case{"", "⌃⌥⌘", {}}}) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Hotkeys::caps(c.label, c.hyper), c.caps);
  }
  EXPECT_EQ(Hotkeys::name(96, "x"), "F5");
  EXPECT_EQ(Hotkeys::name(36, "\r"), "↩");
  EXPECT_EQ(Hotkeys::name(6, "y"), "Y");
  EXPECT_EQ(Hotkeys::name(41, "ö"), "Ö");
  EXPECT_EQ(Hotkeys::name(41, "ßx"), "SS");
  EXPECT_EQ(Hotkeys::name(41, ""), std::nullopt);
  EXPECT_EQ(Hotkeys::name(41, "\x7f"), std::nullopt);
  EXPECT_EQ(Hotkeys::symbols(FLAG_COMMAND | FLAG_SHIFT | FLAG_CONTROL | keys::FLAG_CAPS), "⌃⇧⌘");
  EXPECT_EQ(Hotkeys::hyper(false), "⌃⌥⌘");
  EXPECT_EQ(Hotkeys::hyper(true), "⌃⌥⇧⌘");
  EXPECT_EQ(Hotkeys::hyperMods(store()), "⌃⌥⌘");  // registered
  store().put("hyperMods", std::string());
  EXPECT_EQ(Hotkeys::hyperMods(store()), std::nullopt);
  EXPECT_EQ(hyper_mods_index("⌥⌘"), 7u);
  EXPECT_EQ(hyper_mods_index("⌘⌥"), 0u);
  EXPECT_EQ(hyper_mods_index("⌃⌥⌘"), 1u);
}

HotkeyTarget app(std::string id, std::string name, std::optional<int64_t> used = {}) {
  return HotkeyTarget{HotkeyTarget::Kind::app, std::move(id), std::move(name), "", 0, used};
}

std::vector<std::string> names(const std::vector<HotkeyTarget>& v) {
  std::vector<std::string> out;
  for (const HotkeyTarget& t : v) out.push_back(t.name);
  return out;
}

TEST_F(HotkeysTest, TargetsListsAndTheirOrder) {
  const HotkeyTargets t =
      HotkeyTargets::build({app("safari", "Safari", 100), app("calc", "Calculator", 50), app("zed", "zed"),
                            app("app10", "App 10"), app("app9", "App 9"), app("safari", "Safari copy", 500)},
                           {app("display", "Displays"), app("about", "About")});
  EXPECT_EQ(names(t.apps), (std::vector<std::string>{"App 9", "App 10", "Calculator", "Safari", "zed"}));
  EXPECT_EQ(names(t.recent), (std::vector<std::string>{"Safari", "Calculator", "App 9", "App 10", "zed"}));
  ASSERT_EQ(t.system.size(), 30u);
  EXPECT_EQ(t.system[3].id, "system:lock");
  EXPECT_EQ(t.system[3].name, "Lock Screen");
  const std::vector<HotkeyTarget> all = t.everything();
  ASSERT_EQ(all.size(), 37u);
  EXPECT_EQ(all[30].name, "About");
  EXPECT_EQ(all[32].name, "App 9");
  ASSERT_TRUE(t.named("calc"));
  EXPECT_EQ(t.named("calc")->name, "Calculator");
  EXPECT_EQ(t.named("nothing"), nullptr);
  // Every command the pane offers is one the program's table runs.
  for (const SystemCommand& c : SYSTEM_COMMANDS) EXPECT_TRUE(syscmd::command(c.key)) << c.key;
}

TEST_F(HotkeysTest, ListingSearchFilterAndSort) {
  const HotkeyTargets t =
      HotkeyTargets::build({app("safari", "Safari", 100), app("calc", "Calculator"), app("term", "Terminal", 50)},
                           {app("display", "Displays")});
  const std::vector<plist::Dict> entries{hotkey("calc", 1, 6400, "⌃⌥⌘S"), hotkey("term", 2, 6400, "⌃⌥⌘D", false),
                                         hotkey("system:lock", 37, 6400, "⌃⌥⌘L")};
  ShortcutView view;
  Listing l = list_targets(t, entries, "", view);
  ASSERT_EQ(l.sections.size(), 3u);
  EXPECT_EQ(names(l.sections[0].rows), (std::vector<std::string>{"Safari", "Terminal", "Calculator"}));
  EXPECT_EQ(l.sections[0].summary, "2 of 3 have a hotkey");
  EXPECT_EQ(l.sections[1].summary, "1 of 30 have a hotkey");
  EXPECT_EQ(l.sections[2].summary, "No hotkeys set");
  EXPECT_EQ(l.empty, "");

  view.sort = ShortcutSort::name;
  EXPECT_EQ(names(list_targets(t, entries, "", view).sections[0].rows),
            (std::vector<std::string>{"Calculator", "Safari", "Terminal"}));

  // Enabled and disabled together: every target with an entry, none without.
  view.states = {FilterState::enabled, FilterState::disabled};
  l = list_targets(t, entries, "", view);
  EXPECT_EQ(names(l.sections[0].rows), (std::vector<std::string>{"Calculator", "Terminal"}));
  EXPECT_EQ(names(l.sections[1].rows), (std::vector<std::string>{"Lock Screen"}));
  EXPECT_TRUE(l.sections[2].rows.empty());
  view.states = {FilterState::disabled};
  EXPECT_EQ(names(list_targets(t, entries, "", view).sections[0].rows), (std::vector<std::string>{"Terminal"}));

  // Categories; search is case-insensitive and finds the text anywhere.
  view = ShortcutView{{}, {FilterCategory::system, FilterCategory::settings}, ShortcutSort::recent};
  l = list_targets(t, entries, "DISP", view);
  ASSERT_EQ(l.sections.size(), 2u);
  EXPECT_EQ(l.sections[0].category, FilterCategory::system);
  EXPECT_EQ(names(l.sections[0].rows), (std::vector<std::string>{"Sleep Displays"}));
  EXPECT_EQ(names(l.sections[1].rows), (std::vector<std::string>{"Displays"}));

  // Nothing: the search's message when the search hides everything, else the filter's.
  EXPECT_EQ(list_targets(t, entries, "zzz", view).empty, "Nothing named “zzz”.");
  view.states = {FilterState::set};
  EXPECT_EQ(list_targets(t, entries, "disp", view).empty, "Nothing matches this filter.");
}

TEST_F(HotkeysTest, ViewSettingsPersistAndLabelTheFilter) {
  ShortcutView v = ShortcutView::read(store());
  EXPECT_EQ(v, ShortcutView{});
  EXPECT_EQ(filter_label(v), "Filter");
  v.states = {FilterState::enabled};
  v.sort = ShortcutSort::name;
  v.write(store());
  EXPECT_EQ(Defaults().string("appShortcutsStates"), "enabled");
  EXPECT_EQ(Defaults().string("appShortcutsSort"), "name");
  EXPECT_EQ(Defaults().string("appShortcutsCategories"), std::nullopt) << "unchanged keys are not written";
  EXPECT_EQ(filter_label(v), "Filter: Enabled");
  store().put("appShortcutsCategories", std::string("system,bogus,apps,system"));
  v = ShortcutView::read(store());
  EXPECT_EQ(v.categories, (std::vector<FilterCategory>{FilterCategory::system, FilterCategory::apps}));
  EXPECT_EQ(filter_label(v), "3 filters");
  v.states.clear();
  EXPECT_EQ(filter_label(v), "2 categories");
  store().put("appShortcutsSort", std::string("sideways"));
  EXPECT_EQ(ShortcutView::read(store()).sort, ShortcutSort::recent);
}

}  // namespace
}  // namespace mirvex::lib
