// The settings window's panes through their widgets, in Qt's off-screen platform: every control
// writes its key through the store (and so tells the program), search finds sections in every
// pane and goes to them, back and forward retrace the panes, and the installed applications
// come from the desktop entries of the XDG data folders.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QUndoStack>
#include <QMenu>
#include <QStyleFactory>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <variant>

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "core/prefs.h"
#include "core/settings.h"
#include "model/permissions.h"
#include "model/store.h"
#include "ui/add_app_menu.h"
#include "ui/appearance.h"
#include "ui/edit_bar.h"
#include "ui/exception_row.h"
#include "ui/exceptions_pane.h"
#include "ui/installed_apps.h"
#include "ui/letter_field.h"
#include "ui/look_popovers.h"
#include "ui/main_menu.h"
#include "ui/menu_row.h"
#include "ui/outline_color_picker.h"
#include "ui/pane_section.h"
#include "ui/permission_helper.h"
#include "ui/search_menu.h"
#include "ui/settings_window.h"
#include "ui/slider_row.h"
#include "ui/switcher_pane.h"

namespace mirvex::lib {
namespace {

namespace fs = std::filesystem;

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
bool wait_for(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// One process-wide setup: the desktop entries GIO reads must be in place before its first read,
// and there is one QApplication.
class PanesEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/mirvex-panes-XXXXXX";
    dir = ::mkdtemp(tmpl);
    const fs::path apps = dir / "data" / "applications";
    write_file(apps / "org.example.Editor.desktop",
               "[Desktop Entry]\nType=Application\nName=Editor\nExec=true\nIcon=accessories-text-editor\n"
               "Categories=Utility;TextEditor;\n");
    write_file(apps / "org.example.Atlas.desktop", "[Desktop Entry]\nType=Application\nName=atlas\nExec=true\n");
    write_file(apps / "org.example.Hidden.desktop",
               "[Desktop Entry]\nType=Application\nName=Hidden\nExec=true\nNoDisplay=true\n");
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);  // the desktop's settings, private to this process
    // The system's schemas, which the private XDG_DATA_DIRS hides.
    ::setenv("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas", 1);
    static int argc = 1;
    static char name[] = "panes_test";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
  }
  void TearDown() override {
    delete app;
    fs::remove_all(dir);
  }
  static inline fs::path dir;
  static inline QApplication* app = nullptr;
};

// The widget of type W whose accessible name is `name`, anywhere under `root` (pop-ups too).
template <class W = QWidget>
W* named(QObject* root, const QString& name) {
  for (W* w : root->findChildren<W*>())
    if (w->accessibleName() == name) return w;
  return nullptr;
}

class Panes : public testing::Test {
 protected:
  void SetUp() override {
    file_ = PanesEnvironment::dir / ("domain-" + std::to_string(++serial_) + ".plist");
    {
      // The domain as the program leaves it before opening the settings: its whole record.
      Defaults program = Defaults::at_path(file_);
      ASSERT_TRUE(prefs::save(program, Settings::defaults()));
    }
    store_ = std::make_unique<Store>(Defaults::at_path(file_));
    store_->onChange = [this] { ++changes_; };
    window_ = std::make_unique<SettingsWindow>(Pane::General, *store_);
    window_->setAttribute(Qt::WA_DontShowOnScreen);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    store_.reset();
    fs::remove(file_);
  }

  // What the program reads from the domain now.
  std::optional<plist::Value> stored(const std::string& key) {
    Defaults program = Defaults::at_path(file_);
    return program.object(key);
  }
  std::optional<plist::Value> stored_field(const std::string& list, size_t index, const std::string& field) {
    Defaults program = Defaults::at_path(file_);
    const std::vector<plist::Dict> entries = program.list(list);
    if (index >= entries.size()) return std::nullopt;
    const plist::Value* v = plist::lookup(entries[index], field);
    return v ? std::optional<plist::Value>(*v) : std::nullopt;
  }

  void type_search(const QString& text) {
    window_->search_field()->clear();
    QTest::keyClicks(window_->search_field(), text);
    const std::string want = text.trimmed().toStdString();
    ASSERT_TRUE(wait_for([&] { return window_->applied() == want; })) << text.toStdString();
  }

  fs::path file_;
  static inline int serial_ = 0;
  std::unique_ptr<Store> store_;
  std::unique_ptr<SettingsWindow> window_;
  int changes_ = 0;
};

using Expected = std::variant<bool, int64_t, std::string>;

plist::Value as_value(const Expected& e) {
  return std::visit([](const auto& v) { return plist::Value(v); }, e);
}

struct ControlCase {
  const char* what;
  Pane pane;
  std::function<void(QWidget* window)> act;
  std::string key;    // a top-level key, or a list key with the next two set
  int index = -1;     // entry of the list
  std::string field;  // field of the entry
  Expected value;
};

void press_switch(QWidget* root, const char* name) {
  auto* b = named<QAbstractButton>(root, name);
  ASSERT_NE(b, nullptr) << name;
  ASSERT_TRUE(b->isEnabled()) << name;
  QTest::keyClick(b, Qt::Key_Space);
}

void menu_key(QWidget* root, const char* name, Qt::Key key) {
  auto* c = named<QComboBox>(root, name);
  ASSERT_NE(c, nullptr) << name;
  QTest::keyClick(c, key);
}

void slider_key(QWidget* root, const char* name, Qt::Key key) {
  auto* s = named<QAbstractSlider>(root, name);
  ASSERT_NE(s, nullptr) << name;
  ASSERT_TRUE(s->isEnabled()) << name;
  QTest::keyClick(s, key);
}

void type_letter(QWidget* root, const char* name, const QString& text) {
  auto* e = named<QLineEdit>(root, name);
  ASSERT_NE(e, nullptr) << name;
  e->end(false);
  QTest::keyClicks(e, text);
}

ExceptionRow* exception_row(QWidget* root, size_t index) {
  auto* pane = root->findChild<ExceptionsPane*>();
  return pane && index < pane->rows().size() ? pane->rows()[index] : nullptr;
}

// Each case acts on one control through the keyboard (or a click where a pointer is the way)
// and names the key and value the program must then read. The cases run in order on one
// window, so a case may rely on the ones before it (the outline rows are enabled by "border").
TEST_F(Panes, EveryControlWritesItsKeyAndTellsTheProgram) {
  const std::vector<ControlCase> cases{
      {"menu bar icon", Pane::General, [](QWidget* w) { press_switch(w, "Menu bar icon"); }, "menubarIcon", -1, "",
       false},

      {"keep thumbnails", Pane::Switcher, [](QWidget* w) { press_switch(w, "Keep thumbnails up to date"); },
       "backgroundCapture", -1, "", true},
      {"show on", Pane::Switcher, [](QWidget* w) { menu_key(w, "Show on", Qt::Key_Down); }, "showOn", -1, "",
       int64_t{1}},
      {"appear after", Pane::Switcher, [](QWidget* w) { slider_key(w, "Appear after", Qt::Key_Right); }, "delayMs", -1,
       "", int64_t{160}},
      {"appear at once", Pane::Switcher, [](QWidget* w) { slider_key(w, "Appear after", Qt::Key_Home); }, "delayMs", -1,
       "", int64_t{0}},
      {"releasing", Pane::Switcher, [](QWidget* w) { menu_key(w, "Releasing the shortcut", Qt::Key_Down); },
       "afterRelease", -1, "", int64_t{1}},
      {"pointer follows", Pane::Switcher,
       [](QWidget* w) { press_switch(w, "Move the pointer to the window it switches to"); }, "cursorFollows", -1, "",
       true},
      {"shortcut 3 on", Pane::Switcher, [](QWidget* w) { press_switch(w, "Shortcut 3"); }, "shortcuts", 2, "enabled",
       true},
      {"shortcut 1 hold", Pane::Switcher, [](QWidget* w) { menu_key(w, "Hold, shortcut 1", Qt::Key_Down); },
       "shortcuts", 0, "hold", int64_t{1}},
      {"shortcut 1 press", Pane::Switcher, [](QWidget* w) { menu_key(w, "Press, shortcut 1", Qt::Key_End); },
       "shortcuts", 0, "key", int64_t{2}},
      // "All apps" is listed second and stored as 3.
      {"shortcut 1 show", Pane::Switcher, [](QWidget* w) { menu_key(w, "Show, shortcut 1", Qt::Key_Down); },
       "shortcuts", 0, "apps", int64_t{3}},
      {"shortcut 2 spaces", Pane::Switcher, [](QWidget* w) { menu_key(w, "Spaces, shortcut 2", Qt::Key_Down); },
       "shortcuts", 1, "spaces", int64_t{1}},
      {"shortcut 2 screens", Pane::Switcher, [](QWidget* w) { menu_key(w, "Screens, shortcut 2", Qt::Key_Down); },
       "shortcuts", 1, "screens", int64_t{1}},
      {"shortcut 4 order", Pane::Switcher, [](QWidget* w) { menu_key(w, "Order, shortcut 4", Qt::Key_End); },
       "shortcuts", 3, "order", int64_t{3}},
      {"shortcut 5 minimized", Pane::Switcher,
       [](QWidget* w) { menu_key(w, "Minimized windows, shortcut 5", Qt::Key_End); }, "shortcuts", 4, "minimized",
       int64_t{2}},
      {"shortcut 1 hidden", Pane::Switcher, [](QWidget* w) { menu_key(w, "Hidden apps, shortcut 1", Qt::Key_Down); },
       "shortcuts", 0, "hidden", int64_t{1}},
      {"shortcut 1 full screen", Pane::Switcher,
       [](QWidget* w) { menu_key(w, "Full-screen windows, shortcut 1", Qt::Key_End); }, "shortcuts", 0, "fullscreen",
       int64_t{2}},
      {"shortcut 1 windowless", Pane::Switcher,
       [](QWidget* w) { menu_key(w, "Apps without windows, shortcut 1", Qt::Key_Down); }, "shortcuts", 0, "windowless",
       int64_t{1}},

      {"arrows", Pane::Controls, [](QWidget* w) { press_switch(w, "Arrow keys"); }, "arrows", -1, "", false},
      {"vim", Pane::Controls, [](QWidget* w) { press_switch(w, "H J K L"); }, "vim", -1, "", true},
      {"shift back", Pane::Controls, [](QWidget* w) { press_switch(w, "Shift to step back"); }, "shiftTapBack", -1, "",
       false},
      {"hover", Pane::Controls, [](QWidget* w) { press_switch(w, "Pointer hover"); }, "hover", -1, "", true},
      {"scroll", Pane::Controls, [](QWidget* w) { press_switch(w, "Scroll wheel"); }, "scroll", -1, "", true},
      {"typing filters", Pane::Controls, [](QWidget* w) { press_switch(w, "Typing filters the list"); }, "search", -1,
       "", true},
      {"number keys", Pane::Controls, [](QWidget* w) { press_switch(w, "Number keys pick an item"); }, "hints", -1, "",
       true},
      {"close letter", Pane::Controls, [](QWidget* w) { type_letter(w, "Close window", "K"); }, "closeKey", -1, "",
       std::string("k")},
      {"minimize letter", Pane::Controls, [](QWidget* w) { type_letter(w, "Minimize window", "N"); }, "minimizeKey", -1,
       "", std::string("n")},
      {"full screen letter", Pane::Controls, [](QWidget* w) { type_letter(w, "Toggle full screen", "g"); },
       "fullscreenKey", -1, "", std::string("g")},
      {"hide letter", Pane::Controls, [](QWidget* w) { type_letter(w, "Hide app", "Y"); }, "hideKey", -1, "",
       std::string("y")},
      {"quit letter emptied", Pane::Controls,
       [](QWidget* w) { QTest::keyClick(named<QLineEdit>(w, "Quit app"), Qt::Key_Backspace); }, "quitKey", -1, "",
       std::string("")},

      {"outline", Pane::Focus, [](QWidget* w) { press_switch(w, "Outline the focused window"); }, "border", -1, "",
       true},
      {"outline colour", Pane::Focus,
       [](QWidget* w) {
         auto* picker = w->findChild<OutlineColorPicker*>();
         ASSERT_NE(picker, nullptr);
         QTest::keyClick(picker, Qt::Key_Space);
         auto* mint = named<QToolButton>(picker->popup(), "Mint");
         ASSERT_NE(mint, nullptr);
         QTest::keyClick(mint, Qt::Key_Space);
       },
       "borderColor", -1, "", std::string("#A5FDC3")},
      {"width", Pane::Focus, [](QWidget* w) { slider_key(w, "Width", Qt::Key_Right); }, "borderWidth", -1, "",
       int64_t{7}},
      // The narrowest width is 1: the slider never stores 0.
      {"width at its least", Pane::Focus, [](QWidget* w) { slider_key(w, "Width", Qt::Key_Home); }, "borderWidth", -1,
       "", int64_t{1}},
      {"glow", Pane::Focus, [](QWidget* w) { press_switch(w, "Glow"); }, "borderGlow", -1, "", true},
      {"fade", Pane::Focus, [](QWidget* w) { slider_key(w, "Fade", Qt::Key_PageUp); }, "borderFadeMs", -1, "",
       int64_t{250}},
      {"single focus", Pane::Focus, [](QWidget* w) { press_switch(w, "Single focus"); }, "singleFocus", -1, "", true},

      {"exception shown", Pane::Exceptions,
       [](QWidget* w) {
         ExceptionRow* row = exception_row(w, 0);
         ASSERT_NE(row, nullptr);
         QTest::keyClick(row->options_button(), Qt::Key_Space);
         ASSERT_TRUE(row->popup()->isVisible());
         QTest::keyClick(row->hide_menu(), Qt::Key_Up);  // from "Only with open windows"
       },
       "exceptions", 0, "hide", int64_t{1}},
      {"exception passes shortcuts", Pane::Exceptions,
       [](QWidget* w) { QTest::keyClick(exception_row(w, 1)->ignore_menu(), Qt::Key_End); }, "exceptions", 1, "ignore",
       int64_t{2}},
      {"exception removed", Pane::Exceptions,
       [](QWidget* w) {
         ExceptionRow* row = exception_row(w, 0);
         row->open_popup();
         auto* remove = named<QAbstractButton>(row->popup(), "Remove com.apple.finder");
         ASSERT_NE(remove, nullptr);
         QTest::keyClick(remove, Qt::Key_Space);
       },
       "exceptions", 0, "bundleId", std::string("com.microsoft.rdc.macos")},
      {"exception added", Pane::Exceptions,
       [](QWidget* w) {
         auto* add = w->findChild<AddAppMenu*>();
         ASSERT_TRUE(wait_for([add] { return !add->apps().empty(); }));
         QAction* editor = nullptr;
         for (QAction* a : add->menu_now()->actions())
           if (a->text() == "Editor") editor = a;
         ASSERT_NE(editor, nullptr);
         editor->trigger();
       },
       "exceptions", 6, "bundleId", std::string("org.example.Editor")},
  };

  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.what);
    window_->select(c.pane);
    const int before = changes_;
    c.act(window_.get());
    if (HasFatalFailure()) return;
    EXPECT_EQ(changes_, before + 1) << "one write, one change notice";
    const std::optional<plist::Value> v = c.index < 0 ? stored(c.key) : stored_field(c.key, size_t(c.index), c.field);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, as_value(c.value));
  }
  // The added exception starts with neither setting.
  EXPECT_EQ(stored_field("exceptions", 6, "hide"), plist::Value(int64_t{0}));
  EXPECT_EQ(stored_field("exceptions", 6, "ignore"), plist::Value(int64_t{0}));
}

TEST_F(Panes, ControlsShowWhatTheyStoreAndWhatClashes) {
  window_->select(Pane::Controls);
  type_letter(window_.get(), "Close window", "K");
  press_switch(window_.get(), "H J K L");
  auto* close = named<QLineEdit>(window_.get(), "Close window");
  EXPECT_EQ(close->text(), "k");
  const QString clash = close->accessibleDescription();
  EXPECT_TRUE(clash.startsWith("H J K L move the selection, so ")) << clash.toStdString();
  EXPECT_TRUE(clash.endsWith("close window.")) << clash.toStdString();

  // A value written elsewhere (the program, another window) shows at once.
  store_->flag("border").set(true);
  store_->number("borderFadeMs", 10).set(0);
  window_->select(Pane::Focus);
  const auto* fade = named<SliderRow>(window_.get(), "Fade");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->text(), "Off");
  EXPECT_TRUE(fade->isEnabled());
  store_->flag("border").set(false);
  EXPECT_FALSE(fade->isEnabled());  // the outline's rows follow its switch
}

// Removing an exception is undone by the Edit menu's Undo: the entry is back where it was.
TEST_F(Panes, UndoPutsARemovedExceptionBack) {
  install_main_menu(*window_);
  window_->select(Pane::Exceptions);
  const std::vector<plist::Dict> before = store_->list("exceptions");
  ExceptionRow* row = exception_row(window_.get(), 2);
  ASSERT_NE(row, nullptr);
  row->open_popup();
  QTest::keyClick(named<QAbstractButton>(row->popup(), "Remove com.teamviewer.TeamViewer"), Qt::Key_Space);
  EXPECT_EQ(store_->list("exceptions").size(), before.size() - 1);
  auto* pane = window_->findChild<ExceptionsPane*>();
  EXPECT_EQ(pane->undo_stack()->undoText(), "Remove com.teamviewer.TeamViewer");
  QAction* undo = nullptr;
  for (QAction* menu : window_->menuBar()->actions())
    for (QAction* a : menu->menu()->actions())
      if (a->text() == "Undo") undo = a;
  ASSERT_NE(undo, nullptr);
  const int changes = changes_;
  undo->trigger();
  EXPECT_EQ(store_->list("exceptions"), before);
  EXPECT_EQ(changes_, changes + 1);
  ASSERT_TRUE(wait_for([&] { return pane->rows().size() == before.size() && pane->rows()[2]->isVisible(); }));
}

TEST_F(Panes, EveryControlHasAnAccessibleName) {
  // Open every pop-up once, so their controls exist too.
  window_->findChild<OutlineColorPicker*>()->popup();
  for (ExceptionRow* row : window_->findChild<ExceptionsPane*>()->rows()) row->popup();
  for (QWidget* w : window_->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                         qobject_cast<QAbstractSlider*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QListWidget*>(w);
    if (!control || w->focusPolicy() == Qt::NoFocus) continue;
    if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parent())) continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
        << w->metaObject()->className() << " under " << w->parent()->metaObject()->className();
  }
}

// Dark or light reaches every part of the window, the pop-ups (windows of their own) included,
// whether they were made before or after the change.
TEST_F(Panes, TheAppearanceReachesThePopups) {
  auto* picker = window_->findChild<OutlineColorPicker*>();
  ASSERT_NE(picker, nullptr);
  QFrame* before = window_->findChild<SwitcherPane*>()->windows_popup(0);
  ASSERT_NE(before, nullptr);
  for (const Appearance& a : {dark_appearance(), light_appearance(), dark_appearance()}) {
    window_->force_appearance(a);
    EXPECT_EQ(window_->dark(), a.name == "dark");
    const QColor want = a.palette.color(QPalette::Window);
    EXPECT_EQ(before->palette().color(QPalette::Window), want) << a.name.toStdString();
    EXPECT_EQ(picker->palette().color(QPalette::Window), want);
  }
  // Made after the change.
  EXPECT_EQ(picker->popup()->palette().color(QPalette::Window), dark_appearance().palette.color(QPalette::Window));
  ExceptionRow* row = window_->findChild<ExceptionsPane*>()->rows().front();
  EXPECT_EQ(row->popup()->palette().color(QPalette::Window), dark_appearance().palette.color(QPalette::Window));
}

// GNOME's colour scheme, changed while the window is open, turns it dark and back.
TEST_F(Panes, FollowsTheDesktopColorScheme) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
  if (!schema || !g_settings_schema_has_key(schema, "color-scheme")) {
    if (schema) g_settings_schema_unref(schema);
    GTEST_SKIP() << "GNOME's interface schema with color-scheme is not installed";
  }
  g_settings_schema_unref(schema);
  GSettings* desktop = g_settings_new("org.gnome.desktop.interface");
  EXPECT_FALSE(window_->dark());
  g_settings_set_string(desktop, "color-scheme", "prefer-dark");
  EXPECT_TRUE(wait_for([&] { return window_->dark(); }));
  EXPECT_EQ(window_->palette().color(QPalette::Window), dark_appearance().palette.color(QPalette::Window));
  // A forced appearance (the screenshots) is kept whatever the desktop says.
  window_->force_appearance(light_appearance());
  g_settings_set_string(desktop, "color-scheme", "default");
  g_settings_set_string(desktop, "color-scheme", "prefer-dark");
  wait_for([] { return false; }, 50);
  EXPECT_FALSE(window_->dark());
  g_settings_reset(desktop, "color-scheme");
  g_object_unref(desktop);
}

// At the default and at the smallest size, in every pane, every shown control lies inside its
// parent (nothing cut off) and apart from its shown siblings (nothing drawn over another). With
// MIRVEX_PANES_SHOTS set to a folder, each layout is also written there to be looked at.
TEST_F(Panes, NoControlIsClippedOrOverlappedAtTheDefaultAndSmallestSize) {
  const char* shots = std::getenv("MIRVEX_PANES_SHOTS");
  for (const QSize size : {QSize(WINDOW_WIDTH, WINDOW_HEIGHT), QSize(WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT)})
    for (const PaneInfo& p : PANES) {
      SCOPED_TRACE(std::string(p.raw) + " at " + std::to_string(size.width()));
      window_->resize(size);
      window_->select(p.pane);
      wait_for([] { return false; }, 20);  // layouts settle
      ASSERT_EQ(window_->size(), size);
      for (QWidget* w : window_->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window_.get()) || w->isWindow() || !w->parentWidget()) continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QAbstractSlider*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QLabel*>(w);
        if (!control || qobject_cast<QScrollBar*>(w)) continue;
        // A line edit places its own clear button inside itself, smaller than the button asks.
        if (qobject_cast<QLineEdit*>(w->parentWidget()) && qobject_cast<QAbstractButton*>(w)) continue;
        const QString what = QString("%1 \"%2\"").arg(w->metaObject()->className(), w->accessibleName());
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
            << what.toStdString() << " " << w->geometry().x() << "," << w->geometry().y() << " " << w->width() << "x"
            << w->height() << " in " << w->parentWidget()->width() << "x" << w->parentWidget()->height();
        const QSize wanted = w->minimumSizeHint();
        EXPECT_TRUE(!wanted.isValid() || (w->width() >= wanted.width() && w->height() >= wanted.height()))
            << what.toStdString() << " squeezed to " << w->width() << "x" << w->height();
        for (QObject* o : w->parentWidget()->children()) {
          auto* sibling = qobject_cast<QWidget*>(o);
          if (!sibling || sibling == w || !sibling->isVisibleTo(window_.get()) || sibling->isWindow()) continue;
          EXPECT_FALSE(sibling->geometry().intersects(w->geometry()))
              << what.toStdString() << " overlaps " << sibling->metaObject()->className();
        }
      }
      // Nothing wider than the detail: there is no sideways scrolling.
      auto* scroll = window_->findChild<QScrollArea*>();
      EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
      if (shots) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        window_->render(&img);
        img.save(QString("%1/%2-%3x%4.png")
                     .arg(shots, QString::fromUtf8(p.raw.data(), p.raw.size()))
                     .arg(size.width())
                     .arg(size.height()));
      }
    }
}

// Tab goes from the search field to the pane list, and through each pane's controls top to
// bottom, left to right (shortcut and exception rows included, however often they were made).
TEST_F(Panes, TabVisitsTheControlsInReadingOrder) {
  store_->setList("exceptions", store_->list("exceptions"));  // rows made again: they join the chain last
  for (const PaneInfo& p : PANES) {
    SCOPED_TRACE(std::string(p.raw));
    window_->select(p.pane);
    wait_for([] { return false; }, 20);
    std::vector<QWidget*> chain;
    QWidget* w = window_->search_field();
    do {
      if (w->isVisibleTo(window_.get()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->isWindow())
        chain.push_back(w);
      w = w->nextInFocusChain();
    } while (w != window_->search_field() && chain.size() < 500);
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(chain[0], window_->search_field());
    EXPECT_EQ(chain[1], window_->findChild<QListWidget*>());
    const QWidget* detail = window_->findChild<QScrollArea*>()->widget();
    QPoint last(-1, -1);
    for (QWidget* c : chain) {
      if (!detail->isAncestorOf(c)) continue;
      const QPoint at = c->mapTo(detail, QPoint(0, c->height() / 2));
      // Later in the chain means lower, or on the same line and further right.
      EXPECT_TRUE(at.y() > last.y() + 4 || (std::abs(at.y() - last.y()) <= 4 && at.x() > last.x()))
          << c->accessibleName().toStdString() << " at " << at.x() << "," << at.y() << " after " << last.x() << ","
          << last.y();
      last = at;
    }
  }
}

struct SearchCase {
  const char* query;
  Pane pane;            // where the first section found is
  const char* control;  // a control in it
  size_t sections;      // how many sections are found
};

TEST_F(Panes, SearchFindsSectionsInEveryPaneAndGoesToThem) {
  for (const SearchCase& c : {
           SearchCase{"delay", Pane::Switcher, "Appear after", 1},
           SearchCase{"border", Pane::Focus, "Outline the focused window", 1},
           SearchCase{"exception", Pane::Exceptions, "Add App", 1},
           SearchCase{"glow", Pane::Focus, "Glow", 1},
       }) {
    SCOPED_TRACE(c.query);
    window_->select(Pane::General);
    type_search(c.query);
    const std::vector<PaneSection*> found = window_->found();
    ASSERT_EQ(found.size(), c.sections);
    PaneSection* section = found.front();
    EXPECT_EQ(section->pane(), c.pane);
    QWidget* control = named(section, c.control);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->isVisibleTo(window_.get()));  // shown although another pane is selected
    for (PaneSection* s : window_->findChildren<PaneSection*>()) EXPECT_EQ(s->isVisibleTo(window_.get()), s == section);

    QTest::keyClick(window_->search_field(), Qt::Key_Return);
    EXPECT_EQ(window_->pane(), c.pane);
    EXPECT_TRUE(window_->applied().empty());
    EXPECT_TRUE(window_->search_field()->text().isEmpty());
    ASSERT_TRUE(wait_for([&] { return window_->focusWidget() && section->isAncestorOf(window_->focusWidget()); }));
  }
}

TEST_F(Panes, ASearchWithoutResultsSaysSo) {
  type_search("qqzx");
  EXPECT_TRUE(window_->found().empty());
  bool said = false;
  for (QLabel* l : window_->findChildren<QLabel*>())
    if (l->isVisibleTo(window_.get()) && l->text().contains("No Results for “qqzx”")) said = true;
  EXPECT_TRUE(said);
  for (PaneSection* s : window_->findChildren<PaneSection*>()) EXPECT_FALSE(s->isVisibleTo(window_.get()));
}

TEST_F(Panes, TypingQuicklyAppliesOnlyTheFinalText) {
  std::vector<std::string> applied;
  QObject::connect(window_.get(), &SettingsWindow::searchApplied, window_.get(),
                   [&](const QString& text) { applied.push_back(text.toStdString()); });
  QTest::keyClicks(window_->search_field(), "g");  // the first letter applies at once
  EXPECT_EQ(applied, std::vector<std::string>{"g"});
  QTest::keyClicks(window_->search_field(), "low");  // well within 120 ms of each other
  EXPECT_EQ(window_->applied(), "g");
  ASSERT_TRUE(wait_for([&] { return window_->applied() == "glow"; }));
  EXPECT_EQ(applied, (std::vector<std::string>{"g", "glow"}));
}

TEST_F(Panes, BackAndForwardRetraceThePanes) {
  auto* sidebar = window_->findChild<QListWidget*>();
  EXPECT_FALSE(window_->back_button()->isEnabled());
  sidebar->setCurrentRow(static_cast<int>(Pane::Switcher));
  sidebar->setCurrentRow(static_cast<int>(Pane::Controls));
  EXPECT_EQ(window_->back_button()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
  EXPECT_EQ(window_->forward_button()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
  window_->back_button()->click();
  EXPECT_EQ(window_->pane(), Pane::Switcher);
  EXPECT_EQ(sidebar->currentRow(), static_cast<int>(Pane::Switcher));
  ASSERT_TRUE(window_->forward_button()->isEnabled());
  window_->forward_button()->click();
  EXPECT_EQ(window_->pane(), Pane::Controls);
  EXPECT_FALSE(window_->forward_button()->isEnabled());
  window_->back_button()->click();
  window_->back_button()->click();
  EXPECT_EQ(window_->pane(), Pane::General);
  EXPECT_FALSE(window_->back_button()->isEnabled());
  window_->forward_button()->click();
  EXPECT_EQ(window_->pane(), Pane::Switcher);
  // Choosing another pane after Back forgets the way forward.
  sidebar->setCurrentRow(static_cast<int>(Pane::Focus));
  EXPECT_FALSE(window_->forward_button()->isEnabled());
  window_->back_button()->click();
  EXPECT_EQ(window_->pane(), Pane::Switcher);
}

// The look editor's bar over the shared store (this process's own domain) and a platform that
// withholds Screen Recording.
TEST(LookBar, WarnsWhenThumbnailsLackScreenRecordingAndOffersTheEditedLooksPopups) {
  struct NoScreen : permission::Platform {
    std::vector<std::string> opened;
    bool accessibility() override { return true; }
    bool screen_preflight() override { return false; }
    bool screen_fresh_probe() override { return false; }
    bool full_disk() override { return true; }
    void open_pane(std::string_view pane) override { opened.emplace_back(pane); }
    std::optional<Rect> settings_window() override { return std::nullopt; }
    void restart() override {}
  } platform;
  PermissionHelper::shared().use_platform(&platform);
  Store& store = Store::shared();
  store.setList("shortcuts", {});
  store.integer("style").set(0);
  EditBar bar(std::nullopt, nullptr, nullptr);
  bar.setAttribute(Qt::WA_DontShowOnScreen);
  bar.show();

  auto* warning = named<QToolButton>(&bar, "Allow Screen Recording");
  ASSERT_NE(warning, nullptr);
  EXPECT_FALSE(warning->isVisibleTo(&bar));
  named<QToolButton>(&bar, "Thumbnails")->click();
  EXPECT_EQ(store.integer("style").get(), 2);
  EXPECT_TRUE(warning->isVisibleTo(&bar));
  EXPECT_EQ(warning->toolTip(), "Thumbnails need Screen Recording. Allow it…");
  warning->click();  // the Switcher pane's prompt's action: the helper for Screen Recording
  EXPECT_EQ(platform.opened, std::vector<std::string>{"Privacy_ScreenCapture"});
  PermissionHelper::shared().close();

  // The shared look: no shortcut's windows to pick; the look's three pop-ups.
  EXPECT_EQ(bar.popover("windows"), nullptr);
  for (const char* name : {"panel", "content", "preview"}) EXPECT_NE(bar.popover(name), nullptr) << name;
  // App names belong to the app-icons style, the preview inside the panel to the list.
  struct StyleCase {
    int style;
    const char* popover;
    const char* control;
    bool shown;
  };
  for (const StyleCase& c :
       {StyleCase{1, "content", "App names", true}, StyleCase{0, "content", "App names", false},
        StyleCase{0, "preview", "Inside the panel", true}, StyleCase{2, "preview", "Inside the panel", false}}) {
    SCOPED_TRACE(std::string(c.popover) + " " + c.control + " in style " + std::to_string(c.style));
    store.integer("style").set(c.style);
    PopoverButton* button = bar.popover(c.popover);
    button->open();
    ASSERT_NE(button->popup(), nullptr);
    EXPECT_EQ(named(button->popup(), c.control) != nullptr, c.shown);
    button->close();
    EXPECT_TRUE(wait_for([&] { return button->popup() == nullptr && !button->isChecked(); }));
  }

  // A shortcut's look: its windows, named by its keys; its own style decides over the shared.
  store.setList("shortcuts", {plist::Dict{{"enabled", true}, {"hold", 1}, {"key", 2}, {"style", 1}}});
  bar.set_slot(0);
  ASSERT_NE(bar.popover("windows"), nullptr);
  EXPECT_EQ(bar.popover("windows")->toolTip(), "Which windows ⌥Space lists, and in what order");
  EXPECT_EQ(named<QComboBox>(&bar, "Shortcut")->currentText(), "⌥Space");
  bar.popover("content")->open();
  EXPECT_NE(named(bar.popover("content")->popup(), "App names"), nullptr);
  bar.hide();  // the pop-up goes with the bar
  EXPECT_TRUE(wait_for([&] { return bar.popover("content") && !bar.popover("content")->popup(); }));
  PermissionHelper::shared().use_platform(nullptr);
}

TEST(SearchMenuTest, FiltersByNameAndPicksWithTheKeyboard) {
  SearchMenu menu("App");
  menu.set_options({{"Files", {}}, {"Firefox", {}}, {"Terminal", {}}, {"Text Editor", {}}});
  menu.set_chosen(2);
  EXPECT_EQ(menu.text(), "Terminal");
  std::vector<int> picked;
  QObject::connect(&menu, &SearchMenu::picked, [&](int i) { picked.push_back(i); });
  menu.open_popup();
  EXPECT_EQ(menu.list()->count(), 4);
  EXPECT_EQ(menu.list()->currentItem()->text(), "Terminal");  // the chosen one, checked
  EXPECT_EQ(menu.list()->currentItem()->checkState(), Qt::Checked);
  QTest::keyClicks(menu.search_field(), "te");  // letter case ignored, anywhere in the name
  ASSERT_EQ(menu.list()->count(), 2);
  EXPECT_EQ(menu.list()->item(0)->text(), "Terminal");
  EXPECT_EQ(menu.list()->item(1)->text(), "Text Editor");
  QTest::keyClick(menu.search_field(), Qt::Key_Down);  // Down in the field moves in the list
  QTest::keyClick(menu.search_field(), Qt::Key_Return);
  EXPECT_EQ(picked, std::vector<int>{3});  // its index among all options
  EXPECT_EQ(menu.text(), "Text Editor");
  EXPECT_FALSE(menu.popup()->isVisible());
  menu.open_popup();
  QTest::keyClicks(menu.search_field(), "zz");
  QTest::keyClick(menu.search_field(), Qt::Key_Return);  // nothing matches: nothing picked
  EXPECT_EQ(picked.size(), 1u);
}

TEST(InstalledApps, ReadsTheShownDesktopEntriesSortedByName) {
  const std::vector<InstalledApp> apps = read_installed_apps();
  ASSERT_EQ(apps.size(), 2u);                  // NoDisplay is left out
  EXPECT_EQ(apps[0].id, "org.example.Atlas");  // "atlas" before "Editor": letter case ignored
  EXPECT_EQ(apps[1].id, "org.example.Editor");
  EXPECT_EQ(apps[1].name, "Editor");
  EXPECT_EQ(apps[1].icon, "accessories-text-editor");
  EXPECT_EQ(apps[1].categories, (QStringList{"Utility", "TextEditor"}));
  EXPECT_EQ(apps[1].path,
            QString::fromStdString((PanesEnvironment::dir / "data/applications/org.example.Editor.desktop").string()));
  EXPECT_TRUE(apps[0].icon.isEmpty());
}

TEST(InstalledApps, LoadsOffTheMainThreadAndAnswersOnIt) {
  QObject context;
  std::optional<size_t> count;
  QThread* answered_on = nullptr;
  load_installed_apps(&context, [&](std::vector<InstalledApp> apps) {
    count = apps.size();
    answered_on = QThread::currentThread();
  });
  ASSERT_TRUE(wait_for([&] { return count.has_value(); }));
  EXPECT_EQ(*count, 2u);
  EXPECT_EQ(answered_on, QCoreApplication::instance()->thread());

  // A context gone before the answer: nothing is called.
  bool called = false;
  {
    QObject gone;
    load_installed_apps(&gone, [&](std::vector<InstalledApp>) { called = true; });
  }
  QThreadPool::globalInstance()->waitForDone();
  wait_for([] { return false; }, 50);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace mirvex::lib

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new mirvex::lib::PanesEnvironment);
  return RUN_ALL_TESTS();
}
