// The settings library's keyboard layout and its check whether another program holds a chord,
// against the test display with its layout switched by setxkbmap (us, de, fr).
#include "ui/keyboard_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/keys.h"
#include "model/hotkeys.h"
#include "tests/x11/x11_fixture.h"
#include "ui/grab_probe.h"

namespace mirvex::sys::x11::test {
namespace {

using lib::KeyboardLayout;

class LayoutTest : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped()) return;
    if (std::system("command -v setxkbmap >/dev/null") != 0) GTEST_SKIP() << "setxkbmap missing";
  }
  void TearDown() override {
    if (!IsSkipped()) layout("us");
    X11Test::TearDown();
  }
  static KeyboardLayout layout(const std::string& name) {
    EXPECT_EQ(std::system(("setxkbmap -layout " + name).c_str()), 0);
    return KeyboardLayout::current();
  }
};

TEST_F(LayoutTest, CapsAndRecordedKeysFollowTheActiveLayout) {
  const KeyboardLayout us = layout("us");
  ASSERT_TRUE(us.from_server());
  // The physical keys, found under us: the one typing z (AB01), ; (AC10) and 1 (AE01).
  const std::optional<uint32_t> ab01 = us.x_keycode(6), ac10 = us.x_keycode(41), ae01 = us.x_keycode(18);
  ASSERT_TRUE(ab01 && ac10 && ae01);
  EXPECT_EQ(us.key(*ab01).code, 6u);
  EXPECT_EQ(us.key(*ac10).characters, ";");
  EXPECT_EQ(lib::Hotkeys::name(41, us.typing()), ";");

  const KeyboardLayout de = layout("de");
  EXPECT_EQ(de.key(*ab01).characters, "y") << "German keys swap Y and Z";
  EXPECT_EQ(de.key(*ab01).code, 16u) << "stored as Y, the key the program grabs for it";
  EXPECT_EQ(de.x_keycode(16), ab01);
  EXPECT_EQ(de.key(*ac10).characters, "ö");
  EXPECT_EQ(de.key(*ac10).code, std::nullopt) << "ö has no stored code";
  // Caps of stored codes under de: the key the program grabs, as this layout prints it.
  EXPECT_EQ(lib::Hotkeys::name(6, de.typing()), "Z");
  EXPECT_EQ(lib::Hotkeys::name(41, de.typing()), ",") << "; is Shift+, on a German keyboard";
  EXPECT_EQ(lib::Hotkeys::name(96, de.typing()), "F5");

  const KeyboardLayout fr = layout("fr");
  EXPECT_EQ(fr.key(*ae01).characters, "&");
  EXPECT_EQ(fr.key(*ae01).code, 18u) << "the digit on the key's second level";
  EXPECT_EQ(lib::Hotkeys::name(18, fr.typing()), "&");
  EXPECT_EQ(lib::Hotkeys::name(12, fr.typing()), "Q") << "a letter is the key typing it, wherever it sits";
  EXPECT_EQ(fr.x_keycode(12), us.x_keycode(0)) << "AZERTY: Q where US has A";
}

TEST_F(LayoutTest, ChordHeldByAnotherProgramIsReportedGrabbed) {
  const KeyboardLayout us = layout("us");
  constexpr uint32_t K = 40, MODS = keys::MASK_CONTROL | keys::MASK_OPTION | keys::MASK_COMMAND;
  EXPECT_FALSE(lib::grabbed_elsewhere(us, K, MODS));
  // The program's own registration is the other client here.
  HotKeyRef ref = 0;
  ASSERT_EQ(x->hotkey_register(K, MODS, HotKeyId{1, 1}, ref), 0);
  EXPECT_TRUE(lib::grabbed_elsewhere(us, K, MODS));
  EXPECT_FALSE(lib::grabbed_elsewhere(us, K, keys::MASK_CONTROL | keys::MASK_OPTION)) << "other modifiers are free";
  // The probe let go of everything it took: the program registers a free chord after it.
  HotKeyRef ref2 = 0;
  EXPECT_EQ(x->hotkey_register(K, keys::MASK_CONTROL | keys::MASK_OPTION, HotKeyId{1, 2}, ref2), 0);
  EXPECT_EQ(x->hotkey_unregister(ref), 0);
  EXPECT_EQ(x->hotkey_unregister(ref2), 0);
  EXPECT_FALSE(lib::grabbed_elsewhere(us, K, MODS));
}

}  // namespace
}  // namespace mirvex::sys::x11::test
