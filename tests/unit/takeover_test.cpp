#include "app/takeover.h"

#include <gtest/gtest.h>

#include "app/input.h"
#include "config_dir.h"
#include "core/keys.h"
#include "sys/sim/harness.h"

namespace mirvex::takeover {
namespace {

using namespace std::chrono_literals;
using sys::Chord;
using sys::sim::DesktopKeys;
using sys::sim::harness;

constexpr uint32_t TAB = keys::TAB, CMD = keys::MASK_COMMAND, OPT = keys::MASK_OPTION, CTRL = keys::MASK_CONTROL,
                   SHIFT = keys::MASK_SHIFT;

std::string chord(uint32_t mask, uint32_t code = TAB) { return sys::sim::chords_text({Chord{code, mask}}); }
std::string chords(std::initializer_list<std::string> items) {
  std::string out;
  for (const std::string& i : items) out += (out.empty() ? "" : " ") + i;
  return out;
}

// A window manager shaped like the ones that ship: its switcher on Super+Tab and Alt+Tab
// (⌘Tab and ⌥Tab in the stored form), the backward variants with Shift, and a panel switcher
// on Control+Alt+Tab that no default trigger uses. "switch" was set by the user; the others
// are at their defaults.
DesktopKeys window_manager() {
  DesktopKeys k;
  k.name = "simwm";
  k.defaults = {{"switch", chords({chord(CMD), chord(OPT)})},
                {"switch-back", chords({chord(CMD | SHIFT), chord(OPT | SHIFT)})},
                {"panels", chord(CTRL | OPT)}};
  k.values = {{"switch", chords({chord(CMD), chord(OPT), chord(CMD, keys::GRAVE)})}};
  return k;
}

Settings triggers(std::initializer_list<std::pair<uint8_t, bool>> enabled) {
  Settings s = Settings::defaults();  // slot 0 ⌘Tab, slot 1 ⌥Tab, slot 2 ⌃Tab (off)
  for (auto [slot, on] : enabled) s.shortcuts[slot].enabled = on;
  return s;
}

class TakeoverTest : public testing_config::ConfigDirTest {
 protected:
  void SetUp() override {
    ConfigDirTest::SetUp();
    harness().sim.reset({});
    harness().sim.clear_journal();
    harness().sim.set_desktop_keys(window_manager());
    for (const uint32_t mask : {CMD, CMD | SHIFT}) harness().sim.fail_hotkey(TAB, mask, 0);
  }
  void TearDown() override {
    layer.reset();
    harness().queue.advance(10s);  // nothing of a gone layer may still run
    harness().sim.set_desktop_keys({});
    ConfigDirTest::TearDown();
  }
  void start(const Settings& s) {
    layer = std::make_unique<input::InputLayer>();
    layer->apply(s);
    input::Shared shared;
    shared.handler = [](const Input&) {};
    ASSERT_TRUE(layer->start(shared));
  }
  static std::map<std::string, std::string> values() { return harness().sim.desktop_keys().values; }
  static std::vector<plist::Dict> record() { return Defaults().list(KEY); }
  static bool registered(uint32_t mask) {
    for (const auto& h : harness().sim.hotkeys())
      if (h.keycode == TAB && h.modifiers == mask) return true;
    return false;
  }
  static size_t notifications() { return harness().sim.journal().notifications.size(); }

  std::unique_ptr<input::InputLayer> layer;
};

TEST_F(TakeoverTest, OnlyTheChordsTheTriggersUseAreTurnedOffAndTheirHotKeysRegister) {
  start(triggers({{0, true}, {1, false}}));  // ⌘Tab only
  // The user's own value keeps its other chords; the default one becomes a set value without
  // the trigger's; the panel switcher is left alone.
  const std::map<std::string, std::string> expected{{"switch", chords({chord(OPT), chord(CMD, keys::GRAVE)})},
                                                    {"switch-back", chord(OPT | SHIFT)}};
  EXPECT_EQ(values(), expected);
  EXPECT_TRUE(registered(CMD));
  EXPECT_TRUE(registered(CMD | SHIFT));
  EXPECT_FALSE(registered(OPT));
  EXPECT_EQ(notifications(), 0u);
  EXPECT_TRUE(layer->conflicts().empty());

  // The record holds the exact previous values, written before the change.
  const std::vector<plist::Dict> r = record();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(coerce_string(&r[0].at("setting")), "sim:switch");
  EXPECT_EQ(coerce_string(&r[0].at("before")), chords({chord(CMD), chord(OPT), chord(CMD, keys::GRAVE)}));
  EXPECT_EQ(coerce_string(&r[1].at("setting")), "sim:switch-back");
  EXPECT_FALSE(r[1].count("before"));  // it was at its default: put back means unset
}

TEST_F(TakeoverTest, AChordNoLongerUsedGetsItsBindingBackExactly) {
  start(triggers({{0, true}, {1, true}}));
  EXPECT_EQ(values().at("switch"), chord(CMD, keys::GRAVE));
  layer->apply(triggers({{0, true}, {1, false}}));  // ⌥Tab is given up
  EXPECT_EQ(values().at("switch"), chords({chord(OPT), chord(CMD, keys::GRAVE)}));
  EXPECT_EQ(values().at("switch-back"), chord(OPT | SHIFT));
  layer->apply(triggers({{0, false}, {1, false}}));  // no trigger at all
  EXPECT_EQ(values(), window_manager().values);
  EXPECT_FALSE(Defaults().has(KEY));
}

TEST_F(TakeoverTest, LosingAccessibilityGivesTheChordsBackAndRegainingItTakesThemAgain) {
  start(triggers({{0, true}, {1, false}}));
  layer->set_untrusted(true);
  EXPECT_EQ(values(), window_manager().values);
  layer->set_ignored(true);  // an ignored front app changes nothing while untrusted
  layer->set_untrusted(false);
  // While the front application is ignored the chord stays off, so the key reaches it.
  EXPECT_EQ(values().at("switch-back"), chord(OPT | SHIFT));
  EXPECT_FALSE(registered(CMD));
}

// What a run that died leaves behind (the layer goes without putting anything back), and the
// restore that the next start and `mirvex --restore` make.
TEST_F(TakeoverTest, ARunThatDiedIsUndoneByTheNextRestore) {
  start(triggers({{0, true}, {1, true}}));
  layer.reset();
  EXPECT_NE(values(), window_manager().values);
  EXPECT_EQ(record().size(), 2u);
  EXPECT_EQ(restore_saved(), 2u);
  EXPECT_EQ(values(), window_manager().values);
  EXPECT_FALSE(Defaults().has(KEY));
  EXPECT_EQ(restore_saved(), 0u);  // nothing left to do
}

// The rules of putting a setting back, each from a recorded change of "sim:switch" from
// "before" to "after".
TEST_F(TakeoverTest, RestoreRules) {
  struct Case {
    const char* name;
    std::optional<std::string> now;  // the setting's value at restore time (none: unset)
    bool readable, writable;
    std::optional<std::string> expected;
    bool kept;  // the change stays recorded
  };
  const std::string before = chords({chord(CMD), chord(OPT)}), after = chord(OPT), user = chord(CTRL);
  const Case cases[] = {
      {"still ours: put back", after, true, true, before, false},
      {"changed by the user since: left alone", user, true, true, user, false},
      {"already back: nothing to do", before, true, true, before, false},
      {"desktop unreachable: kept for later", after, false, true, after, true},
      {"write refused: kept for later", after, true, false, after, true},
  };
  for (const Case& c : cases) {
    DesktopKeys k = window_manager();
    k.values.clear();
    if (c.now) k.values["switch"] = *c.now;
    k.settable = c.readable;
    k.write_fails = !c.writable;
    harness().sim.set_desktop_keys(k);
    Defaults().set(KEY, plist::Array{plist::Dict{{"setting", "sim:switch"}, {"before", before}, {"after", after}}});
    restore_saved();
    k = harness().sim.desktop_keys();
    EXPECT_EQ(k.values.count("switch") ? std::optional(k.values.at("switch")) : std::nullopt, c.expected) << c.name;
    EXPECT_EQ(record().size(), c.kept ? 1u : 0u) << c.name;
    Defaults().remove(KEY);
  }
}

TEST_F(TakeoverTest, AMalformedRecordIsDroppedWithoutTouchingTheDesktop) {
  Defaults().set(KEY, plist::Array{plist::Dict{{"before", "x"}}, plist::Value(int64_t{5})});
  EXPECT_EQ(restore_saved(), 0u);
  EXPECT_EQ(values(), window_manager().values);
  EXPECT_FALSE(Defaults().has(KEY));
}

TEST_F(TakeoverTest, AGrabTheWindowManagerStillHoldsIsTriedAgainUntilItIsFree) {
  harness().sim.fail_hotkey(TAB, CMD, -9878);  // it has not let go yet
  start(triggers({{0, true}, {1, false}}));
  EXPECT_FALSE(registered(CMD));
  harness().queue.advance(RETRY_INTERVAL * 3);
  harness().sim.fail_hotkey(TAB, CMD, 0);
  harness().queue.advance(RETRY_INTERVAL);
  EXPECT_TRUE(registered(CMD));
  EXPECT_EQ(notifications(), 0u);
  EXPECT_TRUE(layer->conflicts().empty());
}

TEST_F(TakeoverTest, AChordThatStaysHeldIsReportedOnce) {
  harness().sim.fail_hotkey(TAB, CMD, -9878);
  start(triggers({{0, true}, {1, false}}));
  harness().queue.advance(RETRY_INTERVAL * (RETRIES + 1));
  ASSERT_EQ(notifications(), 1u);  // ⌘Tab; ⌘⇧Tab was freed and registered
  EXPECT_EQ(harness().sim.journal().notifications[0].second, "simwm: unbind 48/256 in its configuration");
  EXPECT_EQ(layer->conflicts(), std::vector<std::string>{"simwm: unbind 48/256 in its configuration"});
  layer->set_ignored(true);
  layer->set_ignored(false);  // registers again, refused again: not told twice
  harness().queue.advance(RETRY_INTERVAL * (RETRIES + 1));
  EXPECT_EQ(notifications(), 1u);
  EXPECT_EQ(layer->conflicts().size(), 1u);
  harness().sim.fail_hotkey(TAB, CMD, 0);
  layer->set_ignored(true);
  layer->set_ignored(false);
  EXPECT_TRUE(layer->conflicts().empty());  // nothing taken any more
}

TEST_F(TakeoverTest, ADesktopWithoutSettingsIsReportedAtOnceAndLeftUnchanged) {
  DesktopKeys k = window_manager();
  k.settable = false;  // configured by files
  harness().sim.set_desktop_keys(k);
  start(triggers({{0, true}, {1, false}}));
  EXPECT_EQ(harness().sim.desktop_keys().values, window_manager().values);
  EXPECT_FALSE(Defaults().has(KEY));
  EXPECT_EQ(notifications(), 2u);
  EXPECT_EQ(layer->conflicts(), (std::vector<std::string>{"simwm: unbind 48/256 in its configuration",
                                                          "simwm: unbind 48/768 in its configuration"}));
}

TEST_F(TakeoverTest, AChordTheDesktopSwallowsIsReportedThoughItRegistered) {
  DesktopKeys k;  // binds nothing, but opens its menu on the Super key
  k.name = "simwm";
  k.swallowed = {Chord{TAB, CMD}};
  harness().sim.set_desktop_keys(k);
  start(triggers({{0, true}, {1, true}}));
  EXPECT_TRUE(registered(CMD));
  EXPECT_EQ(layer->conflicts(), std::vector<std::string>{"simwm: unbind 48/256 in its configuration"});
}

}  // namespace
}  // namespace mirvex::takeover
