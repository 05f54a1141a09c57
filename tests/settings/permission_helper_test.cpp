// The permission helper over a platform double whose permissions are denied, then granted.
#include "ui/permission_helper.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "ui_env.h"

namespace mirvex::lib {
namespace {

using permission::Clock;

struct FakePlatform : permission::Platform {
  bool ax = false, preflight = false, fresh = false, disk = false;
  int probes = 0, restarts = 0;
  std::vector<std::string> opened;
  std::optional<Rect> window;
  Clock::time_point t{};

  bool accessibility() override { return ax; }
  bool screen_preflight() override { return preflight; }
  bool screen_fresh_probe() override {
    ++probes;
    return fresh;
  }
  bool full_disk() override { return disk; }
  void open_pane(std::string_view pane) override { opened.emplace_back(pane); }
  std::optional<Rect> settings_window() override { return window; }
  void restart() override { ++restarts; }
  Clock::time_point now() override { return t; }
};

class Helper : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.window = Rect{100, 100, 900, 600};
    helper().use_platform(&fake);
    helper().reclaim = [this] { ++reclaimed; };
  }
  void TearDown() override {
    helper().use_platform(nullptr);
    helper().reclaim = nullptr;
    settle();
  }
  static PermissionHelper& helper() { return PermissionHelper::shared(); }
  static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  static int panels() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<HelperPanel*>(w)) ++n;
    return n;
  }
  HelperPanel& panel() {
    EXPECT_NE(helper().panel(), nullptr);
    return *helper().panel();
  }
  FakePlatform fake;
  int reclaimed = 0;
};

TEST_F(Helper, LeadsFromAccessibilityToTheNextMissingPermission) {
  helper().open(permission::ACCESSIBILITY);
  EXPECT_EQ(fake.opened, std::vector<std::string>{"Privacy_Accessibility"});
  helper().tick();
  ASSERT_NE(helper().panel(), nullptr);
  // Over the lower part of the settings window: 252 in from its left, 22 above its bottom.
  EXPECT_EQ(panel().geometry(), QRect(352, 594, 626, 84));
  EXPECT_TRUE(panel().isVisible());
  EXPECT_EQ(panel().title()->text(), "Allow mirvex in Accessibility");
  EXPECT_EQ(panel().detail()->text(), "Drag the mirvex icon into the list, then turn it on.");
  EXPECT_EQ(panel().place()->text(), "1 of 3");
  EXPECT_EQ(panel().place()->accessibleName(), "Permission 1 of 3");
  EXPECT_FALSE(panel().action()->isVisibleTo(&panel()));
  emit panel().dropped();
  EXPECT_EQ(panel().title()->text(), "mirvex was added to the list");
  EXPECT_EQ(panel().detail()->text(), "Turn on mirvex’s switch to finish.");

  fake.ax = true;  // Screen Recording is still missing
  helper().tick();
  EXPECT_EQ(panel().title()->text(), "mirvex can use Accessibility");
  EXPECT_EQ(panel().detail()->text(), "Next, allow Screen & System Audio Recording.");
  ASSERT_TRUE(panel().action()->isVisibleTo(&panel()));
  EXPECT_EQ(panel().action()->text(), "Next");
  EXPECT_FALSE(panel().place()->isVisibleTo(&panel()));

  panel().action()->click();
  EXPECT_EQ(fake.opened.back(), "Privacy_ScreenCapture");
  helper().tick();
  EXPECT_EQ(panel().title()->text(), "Allow mirvex in Screen & System Audio Recording");
  EXPECT_EQ(panel().place()->text(), "2 of 3");
  EXPECT_EQ(panels(), 1);
  emit panel().dropped();
  EXPECT_EQ(panel().detail()->text(), "Turn on mirvex’s switch, then choose Later.");
  EXPECT_EQ(reclaimed, 0);
}

TEST_F(Helper, OffersARestartWhileOnlyAFreshProcessMayCapture) {
  fake.ax = fake.disk = true;
  helper().open(permission::SCREEN);
  helper().tick();
  ASSERT_NE(helper().panel(), nullptr);
  EXPECT_EQ(panel().title()->text(), "Allow mirvex in Screen & System Audio Recording");

  fake.fresh = true;  // granted, but this process cannot capture yet
  fake.t += std::chrono::seconds(2);
  helper().tick();
  EXPECT_EQ(panel().title()->text(), "mirvex can use Screen Recording");
  EXPECT_EQ(panel().detail()->text(), "Choose Later, then restart mirvex here.");
  EXPECT_EQ(panel().action()->text(), "Restart");
  panel().action()->click();
  EXPECT_EQ(fake.restarts, 1);
  EXPECT_FALSE(helper().running());
  EXPECT_EQ(panels(), 0);
}

TEST_F(Helper, ClosesAtOnceWhenThisProcessCanAlreadyUseEverything) {
  fake.ax = fake.disk = true;
  helper().open(permission::SCREEN);
  helper().tick();
  ASSERT_TRUE(helper().running());
  fake.preflight = true;
  helper().tick();
  EXPECT_FALSE(helper().running());
  EXPECT_EQ(panels(), 0);
  EXPECT_EQ(reclaimed, 1);
}

TEST_F(Helper, EndsWhenTheSettingsWindowGoesOrNeverComes) {
  helper().open(permission::ACCESSIBILITY);
  helper().tick();
  ASSERT_EQ(panels(), 1);
  fake.window.reset();  // the user closed System Settings
  helper().tick();
  EXPECT_FALSE(helper().running());
  EXPECT_EQ(panels(), 0);

  helper().open(permission::ACCESSIBILITY);  // and it never opens
  fake.t += std::chrono::seconds(10);
  helper().tick();
  EXPECT_TRUE(helper().running());
  fake.t += std::chrono::milliseconds(1);
  helper().tick();
  EXPECT_FALSE(helper().running());
  EXPECT_EQ(reclaimed, 0);
}

TEST_F(Helper, ASecondOpenLeavesOnePanelAndTheCloseButtonEndsTheRun) {
  helper().open(permission::ACCESSIBILITY);
  helper().tick();
  helper().open(permission::FULL_DISK);
  helper().tick();
  EXPECT_EQ(panels(), 1);
  EXPECT_EQ(panel().place()->text(), "3 of 3");
  // The timer drives the run on its own.
  helper().open("Privacy_Camera");
  ASSERT_TRUE(testing_ui::wait_for([] { return PermissionHelper::shared().panel() != nullptr; }));
  EXPECT_EQ(panels(), 1);
  EXPECT_EQ(panel().place()->text(), "1 of 3");
  EXPECT_EQ(panel().title()->text(), "Allow mirvex in Full Disk Access");
  panel().close_button()->click();
  EXPECT_FALSE(helper().running());
  EXPECT_EQ(panels(), 0);
}

TEST_F(Helper, AFreshProcessIsAskedAtMostOnceASecondUntilItAnswersYes) {
  permission::Permissions& p = helper().permissions();
  EXPECT_FALSE(p.screen_on());
  EXPECT_FALSE(p.screen_on());
  EXPECT_EQ(fake.probes, 1);
  fake.fresh = true;
  EXPECT_FALSE(p.screen_on());  // cached within the second
  fake.t += std::chrono::seconds(1);
  EXPECT_TRUE(p.screen_on());
  fake.fresh = false;
  fake.t += std::chrono::seconds(5);
  EXPECT_TRUE(p.screen_on());  // once seen, always
  EXPECT_EQ(fake.probes, 2);
  EXPECT_TRUE(p.granted(permission::SCREEN));
}

TEST(DesktopHelper, EverythingIsGrantedSoARunEndsOnItsFirstTick) {
  PermissionHelper& h = PermissionHelper::shared();
  for (std::string_view pane : {permission::ACCESSIBILITY, permission::SCREEN, permission::FULL_DISK})
    EXPECT_TRUE(h.granted(pane)) << pane;
  int reclaimed = 0;
  h.reclaim = [&] { ++reclaimed; };
  h.open(permission::ACCESSIBILITY);
  h.tick();
  EXPECT_FALSE(h.running());
  EXPECT_EQ(h.panel(), nullptr);
  EXPECT_EQ(reclaimed, 1);
  h.reclaim = nullptr;
}

}  // namespace
}  // namespace mirvex::lib

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new mirvex::testing_ui::UiEnvironment);
  return RUN_ALL_TESTS();
}
