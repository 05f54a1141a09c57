#include "sys/x11/wm_bindings.h"

#include <gtest/gtest.h>

#include "core/keys.h"

namespace mirvex::sys::x11 {
namespace {

constexpr uint32_t CMD = keys::MASK_COMMAND, OPT = keys::MASK_OPTION, CTRL = keys::MASK_CONTROL,
                   SHIFT = keys::MASK_SHIFT;

TEST(WmBindings, AcceleratorsOfTheDesktopsSettingsAsChords) {
  struct Case {
    const char* accel;
    std::optional<Chord> chord;
  };
  const Case cases[] = {
      {"<Super>Tab", Chord{keys::TAB, CMD}},
      {"<Alt><Shift>Tab", Chord{keys::TAB, OPT | SHIFT}},
      {"<Shift><Super>Tab", Chord{keys::TAB, CMD | SHIFT}},
      {"<Primary>space", Chord{keys::SPACE, CTRL}},
      {"<Control><Alt>Tab", Chord{keys::TAB, CTRL | OPT}},
      {"<Mod4>grave", Chord{keys::GRAVE, CMD}},
      {"<Super>Above_Tab", Chord{keys::GRAVE, CMD}},  // Mutter's key above Tab
      {"<SUPER>TAB", std::nullopt},                   // modifiers ignore case, key names do not
      {"<Hyper>Tab", std::nullopt},                   // a modifier the switcher never registers
      {"<Super>", std::nullopt},
      {"<Super Tab", std::nullopt},
      {"disabled", std::nullopt},
      {"", std::nullopt},
      {"<Super>NoSuchKey", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_accelerator(c.accel), c.chord) << c.accel;
}

TEST(WmBindings, WindowManagersByThePublishedName) {
  const std::pair<const char*, Wm> cases[] = {
      {"Xfwm4", Wm::Xfwm4},
      {"Metacity", Wm::Metacity},
      {"Metacity (Marco)", Wm::Marco},
      {"Mutter (Muffin)", Wm::Muffin},
      {"GNOME Shell", Wm::Mutter},
      {"KWin", Wm::KWin},
      {"Openbox", Wm::Openbox},
      {"Fluxbox", Wm::Fluxbox},
      {"IceWM 3.3.1 (Linux 6.1.0/x86_64)", Wm::IceWM},
      {"i3", Wm::I3},
      {"", Wm::Unknown},
      {"awesome", Wm::Unknown},
  };
  for (const auto& [name, wm] : cases) EXPECT_EQ(wm_from_name(name), wm) << name;
}

// The advice names the chord as people on Linux write it and, for the window managers
// configured by files, their own spelling of it.
TEST(WmBindings, AdviceNamesTheChordAndWhatToChange) {
  EXPECT_EQ(chord_words(Chord{keys::TAB, CMD | SHIFT}), "Super+Shift+Tab");
  EXPECT_EQ(chord_words(Chord{keys::GRAVE, CTRL | OPT}), "Ctrl+Alt+`");
  const auto advice = [](Wm wm, Chord c) { return wm_advice(wm, "", c); };
  EXPECT_NE(advice(Wm::Fluxbox, {keys::TAB, OPT | SHIFT}).find("“Mod1 Shift Tab”"), std::string::npos);
  EXPECT_NE(advice(Wm::Openbox, {keys::TAB, OPT | SHIFT}).find("<keybind key=\"A-S-Tab\">"), std::string::npos);
  EXPECT_NE(advice(Wm::IceWM, {keys::TAB, CMD}).find("Win95Keys=0"), std::string::npos);
  EXPECT_NE(advice(Wm::IceWM, {keys::TAB, OPT}).find("KeySysSwitchNext"), std::string::npos);
  EXPECT_EQ(wm_advice(Wm::Unknown, "awesome", {keys::SPACE, CTRL}),
            "Ctrl+Space is held by another program (the window manager is awesome), so the switcher cannot use "
            "it. Free it in that program's settings, or choose another shortcut.");
}

TEST(WmBindings, OnlyIceWMSwallowsTheSuperChords) {
  const std::vector<Chord> chords{{keys::TAB, CMD}, {keys::TAB, OPT}, {keys::TAB, CMD | SHIFT}};
  EXPECT_EQ(wm_swallowed(Wm::IceWM, chords), (std::vector<Chord>{{keys::TAB, CMD}, {keys::TAB, CMD | SHIFT}}));
  EXPECT_TRUE(wm_swallowed(Wm::Fluxbox, chords).empty());
}

// Settings the backend does not own are neither read nor written.
TEST(WmBindings, UnknownSettingNamesAreRefused) {
  for (const char* name :
       {"", "sim:switch", "xfconf:", "xfconf:chan:", "xfconf::/p", "gsettings:schema", "gsettings::k"}) {
    EXPECT_FALSE(wm_setting(name).has_value()) << name;
    EXPECT_FALSE(wm_setting_set(name, std::string("'x'"))) << name;
  }
}

}  // namespace
}  // namespace mirvex::sys::x11
