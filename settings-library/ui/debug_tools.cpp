#include "ui/debug_tools.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "model/store.h"
#include "ui/debug_x11.h"
#include "ui/onboarding.h"
#include "ui/region_view.h"

namespace mirvex::lib::debug {

namespace {

// X keysyms of the keys the sequences type.
constexpr uint32_t SHIFT = 0xffe1, RIGHT = 0xff53, DOWN = 0xff54, ESCAPE = 0xff1b;
constexpr std::array<uint32_t, 3> HOLD_KEYS{0xffeb, 0xffe9, 0xffe3};  // Super (⌘), Alt (⌥), Control (⌃)
constexpr std::array<uint32_t, 3> PRESS_KEYS{0xff09, 0x60, 0x20};     // Tab, grave, space

// The switcher opens after the shortcut's delay and its appearance motion.
constexpr int OPEN_WAIT_MS = 900, STEP_WAIT_MS = 300, SETTLE_MS = 300, KEY_MS = 50;

bool BUSY = false;  // main thread only: one tool at a time, since they share the keyboard

struct Step {
  int wait_ms;
  std::function<void()> run;
};

// Runs the steps in order on the main thread, each after its wait; logs "debug: NAME done".
void run_steps(std::shared_ptr<std::vector<Step>> steps, size_t i, std::string name) {
  if (i == steps->size()) {
    BUSY = false;
    return log::log("debug: " + name + " done");
  }
  QTimer::singleShot((*steps)[i].wait_ms, qApp, [steps, i, name = std::move(name)]() mutable {
    (*steps)[i].run();
    run_steps(std::move(steps), i + 1, std::move(name));
  });
}

bool start(const std::string& name, const QString& dir) {
  if (BUSY) {
    log::log("debug: " + name + " waits for no one: another tool is running");
    return false;
  }
  QDir(dir).removeRecursively();
  if (!QDir().mkpath(dir)) {
    log::log("debug: cannot create " + dir.toStdString());
    return false;
  }
  BUSY = true;
  return true;
}

void write_lines(const QString& path, const QStringList& lines) {
  QFile out(path);
  if (out.open(QIODevice::WriteOnly | QIODevice::Text)) QTextStream(&out) << lines.join('\n') << '\n';
}

void grab_screen(const QString& path) {
  if (QScreen* s = QGuiApplication::primaryScreen()) s->grabWindow(0).save(path);
}

QString rect_text(const QRect& r) {
  return QString("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A key of the first shortcut: its hold modifier or the key it presses (codes outside clamped).
uint32_t shortcut_key(std::string_view field, const std::array<uint32_t, 3>& keys) {
  return keys[size_t(std::clamp<int64_t>(Store::shared().field<int64_t>("shortcuts", 0, field, 0).get(), 0, 2))];
}

void tap(uint32_t keysym) {
  if (!x11::fake_key(keysym, true))
    return log::log(QString("debug: no key types keysym 0x%1").arg(keysym, 0, 16).toStdString());
  x11::fake_key(keysym, false);
}

// The first shortcut's switch, set for a tool and put back after it.
Step set_first_shortcut(std::shared_ptr<bool> saved, bool on, bool restore) {
  return {0, [saved, on, restore] {
            Binding<bool> enabled = Store::shared().field<bool>("shortcuts", 0, "enabled", false);
            if (!restore) *saved = enabled.get();
            enabled.set(restore ? *saved : on);
          }};
}

// Colour bands covering the screen, under the switchers the comparison photographs.
class Bands : public QWidget {
 public:
  Bands() {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowTitle("mirvex bands");
    setObjectName("mirvex-bands");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    static constexpr std::array<QRgb, 7> COLOURS{0xd9534f, 0xf0ad4e, 0xf7e463, 0x5cb85c, 0x5bc0de, 0x428bca, 0x9b59b6};
    QPainter p(this);
    const int n = int(COLOURS.size());
    for (int i = 0; i < n; ++i)
      p.fillRect(QRect(width() * i / n, 0, width() * (i + 1) / n - width() * i / n, height()),
                 QColor(COLOURS[size_t(i)]));
  }
};

}  // namespace

void switcher_sequence(bool native) {
  const std::string name = native ? "native" : "probe";
  const QDir dir(NATIVE_DIR);
  if (!start(name, dir.path())) return;
  auto saved = std::make_shared<bool>(false);
  const uint32_t hold = shortcut_key("hold", HOLD_KEYS), key = shortcut_key("key", PRESS_KEYS);
  auto record = [dir, native](const QString& step) {
    return [dir, native, step] {
      write_lines(dir.filePath(step + ".txt"), x11::windows_on_screen());
      if (native) return grab_screen(dir.filePath(step + ".png"));
      QWidget* panel = switcher_panel();
      if (panel) panel->grab().save(dir.filePath(step + "-own.png"));
      write_lines(dir.filePath(step + "-own.txt"),
                  {panel ? "panel visible " + rect_text(panel->geometry()) : QString("panel not shown")});
    };
  };
  auto steps = std::make_shared<std::vector<Step>>(std::vector<Step>{
      set_first_shortcut(saved, !native, false),
      {SETTLE_MS, [hold] { x11::fake_key(hold, true); }},
      {KEY_MS, [key] { tap(key); }},
      {OPEN_WAIT_MS, record("1-open")},
      {0, [key] { tap(key); }},
      {STEP_WAIT_MS, record("2-tab")},
      {0,
       [key] {
         x11::fake_key(SHIFT, true);
         tap(key);
         x11::fake_key(SHIFT, false);
       }},
      {STEP_WAIT_MS, record("3-shift-tab")},
      {0, [] { tap(RIGHT); }},
      {STEP_WAIT_MS, record("4-right")},
      {0, [] { tap(DOWN); }},
      {STEP_WAIT_MS, record("5-down")},
      {0, [] { tap(ESCAPE); }},
      {STEP_WAIT_MS, record("6-escape")},
      {0, [hold] { x11::fake_key(hold, false); }},
      set_first_shortcut(saved, false, true),
  });
  run_steps(std::move(steps), 0, name);
}

void compare() {
  const QDir dir(COMPARE_DIR);
  if (!start("compare", dir.path())) return;
  auto saved = std::make_shared<bool>(false);
  auto bands = std::make_shared<QPointer<Bands>>(new Bands);
  const uint32_t hold = shortcut_key("hold", HOLD_KEYS), key = shortcut_key("key", PRESS_KEYS);
  auto open = [hold, key] {
    return Step{SETTLE_MS, [hold, key] {
                  x11::fake_key(hold, true);
                  tap(key);
                }};
  };
  auto photograph = [dir](const QString& file) {
    return Step{OPEN_WAIT_MS, [dir, file] { grab_screen(dir.filePath(file)); }};
  };
  auto close = [hold] {
    return Step{0, [hold] {
                  tap(ESCAPE);
                  x11::fake_key(hold, false);
                }};
  };
  auto steps = std::make_shared<std::vector<Step>>(std::vector<Step>{
      {0,
       [bands] {
         if (QScreen* s = QGuiApplication::primaryScreen()) (*bands)->setGeometry(s->geometry());
         (*bands)->show();
       }},
      set_first_shortcut(saved, false, false),
      open(),
      photograph("native.png"),
      close(),
      {SETTLE_MS, [] { Store::shared().field<bool>("shortcuts", 0, "enabled", false).set(true); }},
      open(),
      photograph("own.png"),
      close(),
      {SETTLE_MS, [bands] { delete bands->data(); }},
      set_first_shortcut(saved, false, true),
  });
  run_steps(std::move(steps), 0, "compare");
}

void onboarding_shots() {
  const QDir dir(ONBOARDING_DIR);
  if (!start("onboarding-shot", dir.path())) return;
  const std::vector<onboarding::Step>& steps = Onboarding::shown();
  for (size_t i = 0; i < steps.size(); ++i) {
    // A window of its own, never mapped: the shared flow's page and progress stay as they are.
    OnboardingWindow window(Store::shared(), steps, steps[i], false);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    for (int pass = 0; pass < 2; ++pass) QCoreApplication::sendPostedEvents();
    window.grab().save(dir.filePath(QString("step-%1.png").arg(i + 1)));
    window.hide();
  }
  BUSY = false;
  log::log("debug: onboarding-shot done");
}

void click_status_item() {
  auto* item = qobject_cast<QSystemTrayIcon*>(qApp->property(STATUS_ITEM_PROPERTY).value<QObject*>());
  if (!item || !item->isVisible()) return log::log("debug: menubar: the program shows no status item");
  emit item->activated(QSystemTrayIcon::Trigger);
  log::log("debug: menubar done");
}

}  // namespace mirvex::lib::debug
