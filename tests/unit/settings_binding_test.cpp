// The program's binding of the settings library: where it is looked for, what stops the
// program, and what happens around opening and closing its window (the real library, in this
// process's QApplication on Qt's off-screen platform, over the sim).
#include "app/settings.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <thread>
#include <variant>
#include <zlib.h>

#include "app/snapshot.h"
#include "app/update.h"
#include "core/prefs.h"
#include "spine_fixture.h"

namespace mirvex {
namespace {

using namespace testing_spine;

QMainWindow* settings_window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMainWindow*>(w); m && m->windowTitle() == "mirvex Settings" && m->isVisible()) return m;
  return nullptr;
}

TEST(SettingsBinding, LooksBesideTheProgramFirstThenInTheBuildTree) {
  const std::vector<std::string> c = settings::candidates("/opt/mirvex/bin");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], "/opt/mirvex/lib/mirvex/libmirvex_settings.so");
  EXPECT_TRUE(c[1].ends_with("/libmirvex_settings.so")) << c[1];
  EXPECT_NE(c[1], c[0]);
}

TEST(SettingsBinding, FatalMessagesNameTheLibraryAndTheMissingSymbol) {
  auto why = [](std::vector<std::string> paths) {
    std::variant<settings::Library, std::string> r = settings::bind(paths);
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string("bound");
  };
  EXPECT_EQ(why({}), "libmirvex_settings.so not found");
  EXPECT_EQ(why({"/nonexistent/libmirvex_settings.so", "/nonexistent/too.so"}), "libmirvex_settings.so not found");
  // A library that opens but is not ours: the first symbol is named.
  Dl_info zlib{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &zlib), 0);
  EXPECT_EQ(why({"/nonexistent/libmirvex_settings.so", zlib.dli_fname}), "mirvex_settings_show missing");
  // The first candidate that opens is used, even when a later one would bind.
  EXPECT_EQ(why({zlib.dli_fname, settings::candidates("/nonexistent")[1]}), "mirvex_settings_show missing");
  EXPECT_EQ(why({"/nonexistent/libmirvex_settings.so", settings::candidates("/nonexistent")[1]}), "bound");
}

TEST(SettingsBinding, WithoutAnUpdateFeedTheLibraryIsNotLoadedAtLaunch) {
  ASSERT_TRUE(update::feed().empty());
  update::start();
  EXPECT_FALSE(settings::loaded());
}

class OpenTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    use(desktop({app(10, "Editor"), app(11, "Viewer")}, {window(1, 10), window(2, 11)}, 10));
  }
  void TearDown() override {
    if (QMainWindow* w = settings_window()) w->close();
    pump();
    SpineTest::TearDown();
  }
  // Runs the Qt loop a little (the controller's posted clean-up) and what is due on the queue.
  void pump() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
      advance(milliseconds(0));
    }
  }
  using milliseconds = std::chrono::milliseconds;
};

TEST_F(OpenTest, OpeningSavesTheRecordAndClosingGivesFocusBack) {
  S->settings.delayMs = 90;
  settings::show(*S);
  pump();

  ASSERT_NE(settings_window(), nullptr);
  EXPECT_TRUE(settings::loaded());
  EXPECT_TRUE(S->settings_window_open);
  // Both sides start from the program's values: the whole record is in the file.
  Defaults file_view;
  EXPECT_EQ(file_view.integer("delayMs"), 90);
  EXPECT_TRUE(file_view.has("shortcuts"));

  // The user works elsewhere meanwhile; closing the window gives the front back to the
  // application that was in front when the settings opened.
  sim.activate(11);
  S->settings_preview_code = 2;
  settings_window()->close();
  EXPECT_FALSE(S->settings_window_open);
  EXPECT_EQ(S->settings_preview_code, std::nullopt);
  EXPECT_EQ(rec.panel_hides, 1);  // no session: the look preview goes
  EXPECT_EQ(sim.desktop().front, 10);
}

TEST_F(OpenTest, OpeningAgainKeepsTheApplicationFirstRemembered) {
  sim.activate(11);
  settings::show(*S);
  pump();
  settings::show(*S);  // already open: the remembered application stays the first one
  pump();
  sim.activate(10);
  settings_window()->close();
  EXPECT_EQ(sim.desktop().front, 11);
}

TEST_F(OpenTest, AChangeReportedByTheLibraryIsAppliedAtOnce) {
  settings::show(*S);
  pump();
  Defaults other;  // the library's store writes the same file
  other.set("delayMs", 40);
  other.set("menubarIcon", false);
  settings::changed(-2);
  EXPECT_EQ(S->settings.delayMs, 40);
  EXPECT_FALSE(S->settings.menubarIcon);
  EXPECT_EQ(rec.input_applies, 1);  // the hot keys were registered again
}

TEST_F(OpenTest, ReopeningAMinimisedWindowFromAHandlerThatHoldsTheState) {
  watch_own_windows();  // the program's own windows' minimise and restore reach the State
  settings::show(*S);
  pump();
  QMainWindow* w = settings_window();
  ASSERT_NE(w, nullptr);
  w->setWindowState(Qt::WindowMinimized);
  pump();
  // As the switcher's settings key does: the State is held while the window is asked for; the
  // restore's own handler runs afterwards, not inside.
  with_state([](State& s) { settings::show(s); });
  pump();
  EXPECT_FALSE(w->isMinimized());
  EXPECT_TRUE(w->isVisible());
}

TEST_F(OpenTest, OpeningOffTheMainThreadStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([] { settings::debug_listen(); }).join(), "settings::show must run on the main thread");
}

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
