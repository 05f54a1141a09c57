// The debug channel end to end on a private session bus (run under dbus-run-session): the built
// library loaded as the program loads it, commands sent with dbus-send as a developer sends
// them, and what they drive: preference writes, the look editor with a scripted drag over a
// stand-in for the program's panel, the window list, and Done. Qt's off-screen platform.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/defaults.h"
#include "mirvex_settings.h"

namespace {

std::vector<int32_t> CHANGED;
void changed(int32_t code) { CHANGED.push_back(code); }
void closed() {}

// The program's side of the live layout, as the program does it: the panel moves and resizes to
// the values (thousandths of the screen's visible area).
struct LiveCall {
  int32_t w, h, x, y;
};
std::vector<LiveCall> LIVE;
QWidget* PANEL = nullptr;
void live(int32_t w, int32_t h, int32_t x, int32_t y) {
  LIVE.push_back({w, h, x, y});
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QRect g = PANEL->geometry();
  if (w > 0 && h > 0) g.setSize(QSize(screen.width() * w / 1000, screen.height() * h / 1000));
  if (x >= 0 && y >= 0) g.moveCenter(QPoint(screen.width() * x / 1000, screen.height() * y / 1000));
  PANEL->setGeometry(g);
}

bool wait_for(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

QWidget* top_level(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
  return nullptr;
}

// The child of `parent` of type T whose accessible name is `name`.
template <class T>
T* named(QWidget* parent, const QString& name) {
  if (!parent) return nullptr;
  for (T* w : parent->findChildren<T*>())
    if (w->accessibleName() == name) return w;
  return nullptr;
}

QMainWindow* settings_window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMainWindow*>(w); m && m->windowTitle() == "mirvex Settings" && m->isVisible()) return m;
  return nullptr;
}

// Counts the signals the test itself hears on the channel.
class Marker : public QObject {
  Q_OBJECT
 public:
  int seen = 0;
 public slots:
  void command(const QString&) { ++seen; }
};

class DebugChannel : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/mirvex-debug-XXXXXX";
    config_ = ::mkdtemp(tmpl);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "debug_channel_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    handle_ = dlopen(MIRVEX_SETTINGS_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
  }
  static void TearDownTestSuite() {
    delete PANEL;
    delete app_;
    std::filesystem::remove_all(config_);
  }
  template <class F>
  static F bind(const char* name) {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }
  void SetUp() override {
    ASSERT_NE(handle_, nullptr) << dlerror();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    ASSERT_TRUE(QDBusConnection::sessionBus().connect(QString(), QString(), "org.mirvex.mirvex.debug", "command",
                                                      &marker_, SLOT(command(QString))));
  }
  // As documented for developers.
  static void send(const QString& command) {
    ASSERT_EQ(QProcess::execute("dbus-send", {"--session", "--type=signal", "/", "org.mirvex.mirvex.debug.command",
                                              "string:" + command}),
              0);
  }
  // Sends `command`, then a text that is no command, and waits until the test has heard the
  // second. The bus hands a signal to each listener as an event of its own, in no set order, but
  // signals in the order they came: once the test has the second, the library has had the first.
  void send_and_settle(const QString& command) {
    const int before = marker_.seen;
    send(command);
    send("settled");
    ASSERT_TRUE(wait_for([&] { return marker_.seen >= before + 2; }));
    QCoreApplication::processEvents();
  }

  // Opens the look editor bar's pop-up `name` through the channel and returns it once shown.
  QWidget* open_popover(const char* name) {
    send_and_settle(QString("popover:") + name);
    const std::string object = std::string("mirvex-look-popover-") + name;
    QWidget* popup = nullptr;
    wait_for([&] { return (popup = top_level(object.c_str())) != nullptr; });
    return popup;
  }

  Marker marker_;
  static inline std::filesystem::path config_;
  static inline QApplication* app_ = nullptr;
  static inline void* handle_ = nullptr;
};

TEST_F(DebugChannel, DrivesTheLibraryOnlyWhileTheDebugPreferenceIsOn) {
  mirvex::Defaults prefs;
  prefs.set("delayMs", 150);
  prefs.set("debug", false);
  prefs.set("shortcuts", mirvex::plist::Array{mirvex::plist::Dict{{"apps", 0}, {"enabled", true}}});
  bind<decltype(&mirvex_debug_listen)>("mirvex_debug_listen")(changed, closed);
  send_and_settle("set:delayMs=40");
  EXPECT_EQ(mirvex::Defaults().integer("delayMs"), 150);

  // Its window closed with debug off, that controller goes; the next one listens.
  bind<decltype(&mirvex_settings_show)>("mirvex_settings_show")(changed, closed);
  ASSERT_NE(settings_window(), nullptr);
  settings_window()->close();
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  prefs.set("debug", true);
  CHANGED.clear();
  bind<decltype(&mirvex_debug_listen)>("mirvex_debug_listen")(changed, closed);
  EXPECT_EQ(settings_window(), nullptr);  // listening shows nothing
  send_and_settle("set:delayMs=40");
  EXPECT_EQ(mirvex::Defaults().integer("delayMs"), 40);
  EXPECT_EQ(CHANGED, std::vector<int32_t>{-2});  // the program hears of the write
  send_and_settle("sset:apps=2");
  EXPECT_EQ(*mirvex::Defaults().list("shortcuts").at(0).at("apps").get<int64_t>(), 2);
  // Lines that do not read do nothing.
  send_and_settle("set:delayMs=4o");
  send_and_settle("no such command");
  EXPECT_EQ(mirvex::Defaults().integer("delayMs"), 40);
  EXPECT_EQ(CHANGED.size(), 2u);
}

TEST_F(DebugChannel, OpensTheLookEditorDragsThePanelAndReturnsToTheSettings) {
  // Run after the first test: the listening controller exists. A stand-in for the program's
  // switcher panel, which the live layout moves.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  PANEL = new QWidget;
  PANEL->setObjectName("mirvex-panel");
  PANEL->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  PANEL->setGeometry(QRect(QPoint(), QSize(400, 200)).translated(screen.center() - QPoint(200, 100)));
  PANEL->show();
  bind<decltype(&mirvex_set_live)>("mirvex_set_live")(live);
  mirvex::Defaults prefs;
  prefs.set("style", 0);
  CHANGED.clear();

  send_and_settle("edit:0");
  EXPECT_EQ(CHANGED, std::vector<int32_t>{0});
  QWidget* region = top_level("mirvex-look-region");
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->geometry(), screen);
  ASSERT_NE(top_level("mirvex-look-bar"), nullptr);
  EXPECT_EQ(settings_window(), nullptr);

  // A press and release on a handle without moving sends and stores nothing.
  send_and_settle("drag:0,0:0:0");
  ASSERT_TRUE(wait_for([] {
    QFile log("/tmp/mirvex-drag/drag.txt");
    return log.open(QIODevice::ReadOnly) && log.readAll().count('\n') == 14;
  }));
  EXPECT_TRUE(LIVE.empty());
  EXPECT_FALSE(prefs.has("panelX"));
  EXPECT_EQ(CHANGED, std::vector<int32_t>{0});

  // The right edge outwards by 100 points: the panel widens about its centre as it goes.
  const QRect before = PANEL->geometry();
  send_and_settle("drag:1,0:100:0");  // started: its folder is fresh
  ASSERT_TRUE(wait_for([] {
    QFile log("/tmp/mirvex-drag/drag.txt");
    return log.open(QIODevice::ReadOnly) && log.readAll().count('\n') == 14;  // press, 12 moves, release
  }));
  ASSERT_GE(LIVE.size(), 2u);
  for (size_t i = 1; i < LIVE.size(); ++i) EXPECT_GT(LIVE[i].w, LIVE[i - 1].w);
  const LiveCall last = LIVE.back();
  EXPECT_EQ(PANEL->width(), before.width() + 200);
  EXPECT_NEAR(PANEL->geometry().center().x(), before.center().x(), 1);
  // Stored on release in thousandths; the program hears it once.
  EXPECT_EQ(prefs.integer("titlesFrameW"), last.w);
  EXPECT_EQ(prefs.integer("titlesFrameH"), last.h);
  EXPECT_EQ(prefs.integer("panelX"), last.x);
  EXPECT_EQ(prefs.integer("panelY"), last.y);
  EXPECT_EQ(last.w, std::lround(600.0 / screen.width() * 1000));
  EXPECT_EQ(CHANGED, (std::vector<int32_t>{0, 0}));

  // The panel where the bar would be: the bar goes to the top of the screen.
  QWidget* bar = top_level("mirvex-look-bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_GT(bar->geometry().center().y(), screen.center().y());
  PANEL->move(PANEL->x(), screen.bottom() - PANEL->height() - 20);
  EXPECT_TRUE(wait_for([&] { return bar->geometry().center().y() < screen.center().y(); }));

  send_and_settle("capture");
  QFile windows("/tmp/mirvex-capture/windows.txt");
  ASSERT_TRUE(windows.open(QIODevice::ReadOnly));
  const QString list = QString::fromUtf8(windows.readAll());
  EXPECT_TRUE(list.contains("level=101")) << list.toStdString();
  EXPECT_EQ(list.count("level=102"), 2) << list.toStdString();
  EXPECT_TRUE(list.contains("screen (")) << list.toStdString();

  // The bar's pop-ups, opened by name: their controls write the shared keys the program reads,
  // and the program hears each write with the editor's code; a write from elsewhere shows at once.
  struct SliderCase {
    const char* popover;
    const char* title;
    const char* key;
    int position, stored;
  };
  for (const SliderCase& c :
       std::initializer_list<SliderCase>{{"panel", "Opacity", "opacityPct", 40, 50},
                                         {"panel", "Tint", "tint", 65, -35},
                                         {"panel", "Corner", "corner", 12, 12},
                                         {"panel", "Width", "titlesMaxWidthPct", 30, 60},
                                         {"preview", "Opacity", "previewOpacityPct", 0, 10},
                                         {"preview", "Hide other windows", "previewCoverPct", 25, 25}}) {
    SCOPED_TRACE(std::string(c.popover) + " " + c.title);
    QWidget* popup = open_popover(c.popover);
    ASSERT_NE(popup, nullptr);
    QSlider* slider = named<QSlider>(popup, c.title);
    ASSERT_NE(slider, nullptr);
    CHANGED.clear();
    slider->setValue(c.position);
    EXPECT_EQ(prefs.integer(c.key), c.stored);
    EXPECT_EQ(CHANGED, std::vector<int32_t>{0});
    send_and_settle(QString("set:%1=%2").arg(c.key).arg(c.stored + 5));
    EXPECT_EQ(slider->value(), c.position + 5);
  }
  struct ToggleCase {
    const char* popover;
    const char* title;
    const char* key;
  };
  for (const ToggleCase& c :
       std::initializer_list<ToggleCase>{{"panel", "Liquid Glass", "liquidGlass"},
                                         {"panel", "Fade in", "fadeIn"},
                                         {"panel", "Fade the edges it scrolls past", "scrollFade"},
                                         {"content", "Dock unread counts", "dockBadges"},
                                         {"content", "Space numbers", "spaceLabels"},
                                         {"preview", "Preview the selected window", "preview"}}) {
    SCOPED_TRACE(std::string(c.popover) + " " + c.title);
    QWidget* popup = open_popover(c.popover);
    ASSERT_NE(popup, nullptr);
    auto* toggle = named<QAbstractButton>(popup, c.title);
    ASSERT_NE(toggle, nullptr);
    const bool was = toggle->isChecked();
    toggle->click();
    EXPECT_EQ(prefs.boolean(c.key), !was);
  }
  // Opening one pop-up closes the other; the list style's preview may sit inside the panel,
  // which means nothing while the preview is off.
  send_and_settle("popover:preview");
  EXPECT_EQ(top_level("mirvex-look-popover-content"), nullptr);
  auto* beside = named<QAbstractButton>(top_level("mirvex-look-popover-preview"), "Inside the panel");
  ASSERT_NE(beside, nullptr);
  EXPECT_TRUE(beside->isEnabled());  // turned on above
  send_and_settle("set:preview=0");
  EXPECT_FALSE(beside->isEnabled());
  // Long titles in the list style; app names only for app icons.
  send_and_settle("popover:content");
  auto* truncation = named<QComboBox>(top_level("mirvex-look-popover-content"), "Long titles");
  ASSERT_NE(truncation, nullptr);
  EXPECT_EQ(named<QComboBox>(top_level("mirvex-look-popover-content"), "App names"), nullptr);
  emit truncation->activated(1);
  EXPECT_EQ(prefs.integer("truncation"), 1);
  send_and_settle("set:style=1");
  send_and_settle("popover:content");
  auto* names = named<QComboBox>(top_level("mirvex-look-popover-content"), "App names");
  ASSERT_NE(names, nullptr);
  emit names->activated(2);
  EXPECT_EQ(prefs.integer("showTitles"), 2);
  send_and_settle("set:style=0");
  // The edited shortcut's windows, and its keys as the bar names it.
  send_and_settle("popover:windows");
  auto* show = named<QComboBox>(top_level("mirvex-look-popover-windows"), "Show, shortcut 1");
  ASSERT_NE(show, nullptr);
  emit show->activated(1);  // "All apps", stored as 3
  EXPECT_EQ(*prefs.list("shortcuts").at(0).at("apps").get<int64_t>(), 3);
  auto* picker = named<QComboBox>(top_level("mirvex-look-bar"), "Shortcut");
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->currentText(), "⌘Tab");
  send_and_settle("sset:enabled=0");
  EXPECT_EQ(picker->currentText(), "⌘Tab (off)");
  send_and_settle("popover:nothing");  // no such pop-up: nothing changes
  EXPECT_NE(top_level("mirvex-look-popover-windows"), nullptr);

  send_and_settle("done");
  EXPECT_EQ(CHANGED.back(), -2);
  EXPECT_EQ(top_level("mirvex-look-region"), nullptr);
  EXPECT_EQ(top_level("mirvex-look-bar"), nullptr);
  EXPECT_NE(settings_window(), nullptr);
}

TEST_F(DebugChannel, DrivesTheSettingsViewsTheStatusItemAndTheFirstRunPages) {
  // Run after the look editor's test: the settings window is back. The program's status item,
  // published as the program publishes it.
  QSystemTrayIcon item(QIcon(QPixmap(16, 16)));
  int clicks = 0;
  QObject::connect(&item, &QSystemTrayIcon::activated, [&](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) ++clicks;
  });
  qApp->setProperty("mirvexStatusItem", QVariant::fromValue<QObject*>(&item));
  send_and_settle("menubar");
  EXPECT_EQ(clicks, 0);  // not shown: nothing to click
  item.setVisible(true);
  send_and_settle("menubar");
  EXPECT_EQ(clicks, 1);
  qApp->setProperty("mirvexStatusItem", QVariant());

  QMainWindow* window = settings_window();
  ASSERT_NE(window, nullptr);
  // Each command names what it opens: a pop-up of the window, found by its accessible name.
  struct PopupCase {
    const char* command;
    const char* popup;
  };
  for (const PopupCase& c : std::initializer_list<PopupCase>{{"popover:windows:0", "Windows and look, shortcut 1"},
                                                             {"popover:color", "Outline color"}}) {
    SCOPED_TRACE(c.command);
    send_and_settle(c.command);
    QWidget* shown = QApplication::activePopupWidget();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->accessibleName() == c.popup || shown->parentWidget()->accessibleName() == c.popup)
        << shown->accessibleName().toStdString();
    shown->close();
  }
  send_and_settle("popover:windows:9");  // no such shortcut
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

  send_and_settle("search:glow");
  auto* search = window->findChild<QLineEdit*>("search");
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->text(), "glow");
  send_and_settle("search:");
  EXPECT_EQ(search->text(), "");

  // The reset question asks, and Cancel keeps every setting. It waits for its answer in a loop
  // of its own, where a timer gives it.
  const int64_t delay = mirvex::Defaults().integer("delayMs");
  QString asked;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        asked = box->text();
        answer.stop();
        box->button(QMessageBox::Cancel)->click();
        return;
      }
  });
  answer.start();
  send_and_settle("sheet:reset");
  ASSERT_TRUE(wait_for([&] { return !answer.isActive(); }));
  EXPECT_EQ(asked, "Reset every setting?");
  EXPECT_EQ(mirvex::Defaults().integer("delayMs"), delay);

  // Every first-run page drawn off screen; the real flow's progress untouched.
  send_and_settle("onboarding-shot");
  for (int page = 1; page <= 6; ++page) {
    const QImage img(QString("/tmp/mirvex-onboarding/step-%1.png").arg(page));
    EXPECT_EQ(img.size(), QSize(800, 600)) << "page " << page;
  }
  EXPECT_FALSE(mirvex::Defaults().has("onboardingStep"));
  // The setup guide starts at its first page.
  send_and_settle("onboarding");
  QWidget* guide = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Welcome to mirvex" && w->isVisible()) guide = w;
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(mirvex::Defaults().integer("onboardingStep"), 0);
  guide->close();
}

}  // namespace

#include "debug_channel_test.moc"
