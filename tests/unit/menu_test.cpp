// The status item, the reopen of a second launch, and the login item, over the sim with the
// real settings library on Qt's off-screen platform.
#include "app/menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

#include "app/app.h"
#include "spine_fixture.h"

namespace mirvex {
namespace {

using namespace testing_spine;

QMainWindow* settings_window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMainWindow*>(w); m && m->windowTitle() == "mirvex Settings" && m->isVisible()) return m;
  return nullptr;
}

class MenuTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    use(desktop({app(10, "Editor")}, {window(1, 10)}, 10));
    S->hooks.menu_set_visible = menu::set_visible;
  }
  void TearDown() override {
    if (QMainWindow* w = settings_window()) w->close();
    pump();
    SpineTest::TearDown();
  }
  void pump() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
      advance(std::chrono::milliseconds(0));
    }
  }
};

TEST_F(MenuTest, HiddenWithMenubarIconOffAndAReopenStillOpensTheSettings) {
  menu::install(false);
  EXPECT_FALSE(menu::visible());
  EXPECT_EQ(settings_window(), nullptr);

  sim.reopen();  // a second launch asked
  pump();
  EXPECT_NE(settings_window(), nullptr);

  // The setting follows every change.
  Settings s = S->settings;
  s.menubarIcon = true;
  apply_settings(*S, s);
  EXPECT_TRUE(menu::visible());
  s.menubarIcon = false;
  apply_settings(*S, s);
  EXPECT_FALSE(menu::visible());
}

TEST_F(MenuTest, TheItemIsOurOwnDrawing) {
  const QIcon icon = menu::icon();
  ASSERT_FALSE(icon.isNull());
  const QImage img = icon.pixmap(22).toImage();
  int opaque = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) opaque += qAlpha(img.pixel(x, y)) > 128;
  EXPECT_GT(opaque, 22 * 22 / 8);  // drawn, not blank
  EXPECT_LT(opaque, 22 * 22 * 3 / 4);
}

TEST_F(MenuTest, ASecondLaunchAsksTheRunningOneToReopen) {
  sim.reset(desktop({app(10, "Editor"), app(77, "mirvex", BUNDLE_ID)}, {window(1, 10)}, 10));
  take_state();
  Launch l;
  EXPECT_FALSE(start(std::move(l)));
  EXPECT_EQ(sim.journal().reopen_requests, 1);
}

TEST_F(MenuTest, TogglingTheLoginItem) {
  sys::sim::Desktop d = sim.desktop();
  d.login = sys::LoginStatus::RequiresApproval;  // waiting for approval counts as on
  sim.reset(d);
  EXPECT_TRUE(menu::login_on());
  menu::toggle_login();
  EXPECT_FALSE(menu::login_on());
  menu::toggle_login();
  EXPECT_TRUE(menu::login_on());

  d.login = sys::LoginStatus::NotFound;  // the service is missing: changes fail, and are logged
  sim.reset(d);
  menu::toggle_login();
  EXPECT_FALSE(menu::login_on());
  EXPECT_EQ(count("launch at login: "), 1u);
}

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
