// The App Shortcuts pane off screen, over a known set of desktop files (tests/fixtures/
// app_shortcuts: XDG_DATA_HOME, with a recent-files list giving two of the apps a last use), a
// preferences file of its own and no X display: its sections, search, filter, sort and
// summaries as listed on screen, and recording through the popover's key handling.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <filesystem>

#include "core/keys.h"
#include "model/hotkeys.h"
#include "ui/app_shortcuts_pane.h"
#include "ui/hotkey_recorder.h"
#include "ui/hotkey_targets_loader.h"
#include "ui/recorder_popover.h"

namespace mirvex::lib {
namespace {

using Names = std::vector<std::string>;

bool pump_until(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class PaneTest : public testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<Store>(Defaults());
    store_->setList("appHotkeys", {});
    pane_ = std::make_unique<AppShortcutsPane>(*store_);
    pane_->resize(600, 800);
    ASSERT_TRUE(pump_until([] { return HotkeyTargetsLoader::shared().ready(); }));
  }
  Names names(size_t section) const { return pane_->shown().at(section).names; }
  void key(QWidget* to, QEvent::Type type, int k, Qt::KeyboardModifiers mods, const QString& text = {}) {
    QKeyEvent e(type, k, mods, text);
    QApplication::sendEvent(to, &e);
  }

  std::unique_ptr<Store> store_;
  std::unique_ptr<AppShortcutsPane> pane_;
};

TEST_F(PaneTest, SectionsListTheInstalledEntriesLastUsedFirst) {
  const std::vector<AppShortcutsPane::Shown> shown = pane_->shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].title, "Applications");
  // Text Editor opened a file on the 10th, Firefox on the 5th (as "Web", by its program); the
  // apps never used follow by name, digits by value; the NoDisplay entry is not offered.
  EXPECT_EQ(shown[0].names, (Names{"Text Editor", "Firefox", "App 9", "App 10", "Calculator", "XTerm"}));
  EXPECT_EQ(shown[1].title, "System");
  ASSERT_EQ(shown[1].names.size(), 30u);
  EXPECT_EQ(shown[1].names.front(), "Eject All Disks");
  EXPECT_EQ(shown[2].title, "System Settings");
  EXPECT_EQ(shown[2].names, (Names{"Displays", "Sound"}));
  EXPECT_EQ(HotkeyTargetsLoader::shared().name_of("org.gnome.Calculator"), "Calculator");

  pane_->set_view(ShortcutView{{}, {}, ShortcutSort::name});
  EXPECT_EQ(names(0), (Names{"App 9", "App 10", "Calculator", "Firefox", "Text Editor", "XTerm"}));
  EXPECT_EQ(Defaults().string("appShortcutsSort"), "name");
  pane_->set_view(ShortcutView{});
}

TEST_F(PaneTest, SearchFilterAndSummaries) {
  Hotkeys::set(*store_, "firefox", Hotkeys::Chord{3, 6400, "⌃⌥⌘F"});
  Hotkeys::enabled(*store_, "firefox").set(false);
  Hotkeys::set(*store_, "system:lock", Hotkeys::Chord{37, 6400, "⌃⌥⌘L"});

  pane_->search_field()->setText("CALC");
  EXPECT_EQ(names(0), (Names{"Calculator"}));
  EXPECT_TRUE(names(1).empty());
  EXPECT_EQ(pane_->empty_text(), "");
  pane_->search_field()->setText("zzz");
  EXPECT_EQ(pane_->empty_text(), "Nothing named “zzz”.");
  pane_->search_field()->clear();

  pane_->set_view(ShortcutView{{FilterState::enabled}, {}, ShortcutSort::recent});
  EXPECT_TRUE(names(0).empty());
  EXPECT_EQ(names(1), (Names{"Lock Screen"}));
  EXPECT_EQ(pane_->filter_button()->text(), "Filter: Enabled");
  pane_->set_view(ShortcutView{{FilterState::disabled}, {FilterCategory::settings}, ShortcutSort::recent});
  ASSERT_EQ(pane_->shown().size(), 1u);
  EXPECT_EQ(pane_->empty_text(), "Nothing matches this filter.");
  pane_->set_view(ShortcutView{{FilterState::enabled, FilterState::disabled}, {}, ShortcutSort::recent});
  EXPECT_EQ(names(0), (Names{"Firefox"}));
  EXPECT_EQ(pane_->filter_button()->text(), "2 filters");
  pane_->set_view(ShortcutView{});

  pane_->set_collapsed(FilterCategory::apps, true);
  EXPECT_TRUE(pane_->shown()[0].collapsed);
  EXPECT_EQ(pane_->shown()[0].summary, "1 of 6 have a hotkey");
  EXPECT_EQ(pane_->shown()[2].summary, "No hotkeys set");
  pane_->set_collapsed(FilterCategory::apps, false);

  // Rows show the stored label's caps, dimmed rows included; removing leaves "Add Hotkey".
  ASSERT_TRUE(pane_->recorder("firefox"));
  EXPECT_EQ(pane_->recorder("firefox")->shown(), (QStringList{"✦", "F"}));
  Hotkeys::set(*store_, "firefox", std::nullopt);
  EXPECT_EQ(pane_->recorder("firefox")->shown(), (QStringList{"Add Hotkey"}));
}

TEST_F(PaneTest, RecordingThroughThePopover) {
  HotkeyRecorder* r = pane_->recorder("org.gnome.Calculator");
  ASSERT_TRUE(r);
  r->record();
  RecorderPopover* p = r->popover();
  ASSERT_TRUE(p);
  EXPECT_TRUE(Defaults().boolean("recordingHotkey"));
  EXPECT_EQ(p->hint_text(), "Record a new hotkey");
  const Qt::KeyboardModifiers held = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  key(p, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(p->caps(), (QStringList{"⌃"}));
  key(p, QEvent::KeyPress, Qt::Key_K, held, "k");
  const std::optional<plist::Dict> e = Hotkeys::entry(*store_, "org.gnome.Calculator");
  ASSERT_TRUE(e);
  EXPECT_EQ(field_value<int64_t>(*e, "code", -1), 40);
  EXPECT_EQ(field_value<int64_t>(*e, "mods", -1), 6400);
  EXPECT_EQ(field_value<std::string>(*e, "label", ""), "⌃⌥⌘K");
  key(p, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);

  // Another target's chord: named, then ↩ moves it here.
  Hotkeys::set(*store_, "firefox", Hotkeys::Chord{17, 6400, "⌃⌥⌘T"});
  key(p, QEvent::KeyPress, Qt::Key_T, held, "t");
  EXPECT_TRUE(p->problem_text().contains("Already used by <b>Firefox</b>")) << p->problem_text().toStdString();
  EXPECT_EQ(p->hint_text(), "Overwrite it or record a new hotkey");
  key(p, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(Hotkeys::owner(*store_, 17, 6400), "org.gnome.Calculator");
  EXPECT_FALSE(Hotkeys::entry(*store_, "firefox"));

  // Escape closes; the program gets its keys back.
  key(p, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_TRUE(pump_until([r] { return !r->popover(); }));
  EXPECT_FALSE(Defaults().boolean("recordingHotkey"));
}

}  // namespace
}  // namespace mirvex::lib

int main(int argc, char** argv) {
  // Everything the pane reads comes from here: no display, a fresh configuration, the fixture's
  // applications and recent-files list, nothing from the machine's data folders.
  ::unsetenv("DISPLAY");
  char tmpl[] = "/tmp/mirvex-pane-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(tmpl);
  ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  ::setenv("XDG_DATA_HOME", MIRVEX_PANE_FIXTURE, 1);
  ::setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  std::filesystem::remove_all(root);
  return rc;
}
