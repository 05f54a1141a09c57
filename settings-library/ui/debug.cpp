#include "ui/debug.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "core/defaults.h"
#include "core/log.h"
#include "model/debug_command.h"
#include "model/panes.h"
#include "model/store.h"
#include "ui/controller.h"
#include "ui/debug_tools.h"
#include "ui/exception_row.h"
#include "ui/general_pane.h"
#include "ui/onboarding.h"
#include "ui/outline_color_picker.h"
#include "ui/region_view.h"
#include "ui/settings_window.h"
#include "update/updater.h"

namespace mirvex::lib::debug {

namespace {

// Receives the bus's signals on the main thread (the bus connection's thread).
class Listener : public QObject {
  Q_OBJECT
 public slots:
  void command(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // The first argument, when it is text, is the command; anything else is an empty one.
    const bool text = !args.isEmpty() && args.first().metaType() == QMetaType::fromType<QString>();
    run(text ? args.first().toString() : QString());
  }
};

bool LISTENING = false;  // main thread only

QString rect_text(const QRect& r) {
  return QString("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A folder of fresh output: emptied if it exists.
bool fresh_dir(const QString& path) {
  QDir(path).removeRecursively();
  return QDir().mkpath(path);
}

// The stacking the library knows of its windows: the switcher panel, the look editor's
// windows above it, everything else.
int level(const QWidget& w) {
  if (w.objectName() == QLatin1String("mirvex-panel")) return 101;
  if (w.objectName() == QLatin1String("mirvex-look-region") || w.objectName() == QLatin1String("mirvex-look-bar"))
    return 102;
  return 0;
}

QString file_name(const QWidget& w) {
  QString base = w.windowTitle().isEmpty() ? w.objectName() : w.windowTitle();
  base = base.toLower().replace(QRegularExpression("[^a-z0-9]+"), "-");
  base.remove(QRegularExpression("^-+|-+$"));
  if (base.isEmpty()) base = QString("window-%1").arg(w.winId());
  return base + ".png";
}

void capture() {
  if (!fresh_dir(CAPTURE_DIR)) return log::log("debug: cannot create /tmp/mirvex-capture");
  QStringList lines;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->internalWinId()) continue;
    lines << QString("%1 %2 level=%3 alpha=%4 number=%5")
                 .arg(w->windowTitle(), rect_text(w->frameGeometry()))
                 .arg(level(*w))
                 .arg(w->windowOpacity())
                 .arg(w->winId());
    w->grab().save(QDir(CAPTURE_DIR).filePath(file_name(*w)));
  }
  if (Controller* c = Controller::shared(); c && c->window().isVisible()) {
    const QRect area = c->window().frameGeometry();
    if (QScreen* s = c->window().screen())
      s->grabWindow(0, area.x(), area.y(), area.width(), area.height())
          .save(QDir(CAPTURE_DIR).filePath("settings-composite.png"));
  }
  if (const QScreen* s = QGuiApplication::primaryScreen())
    lines << QString("screen %1 visible %2").arg(rect_text(s->geometry()), rect_text(s->availableGeometry()));
  QFile out(QDir(CAPTURE_DIR).filePath("windows.txt"));
  if (out.open(QIODevice::WriteOnly | QIODevice::Text)) QTextStream(&out) << lines.join('\n') << '\n';
  log::log(QString("debug: capture wrote %1 lines into %2").arg(lines.size()).arg(CAPTURE_DIR).toStdString());
}

void screens() {
  if (!fresh_dir(SCREEN_DIR)) return log::log("debug: cannot create /tmp/mirvex-screen");
  const QList<QScreen*> all = QGuiApplication::screens();
  for (int i = 0; i < all.size(); ++i) {
    const QRect g = all[i]->geometry();
    all[i]
        ->grabWindow(0, g.x(), g.y(), g.width(), g.height())
        .save(QDir(SCREEN_DIR).filePath(QString("screen-%1.png").arg(i + 1)));
  }
}

RegionView* region_view() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("mirvex-look-region") && w->isVisible()) return dynamic_cast<RegionView*>(w);
  return nullptr;
}

void drag(const Command& c) {
  RegionView* region = region_view();
  if (!region) return log::log("debug: drag without a look editor");
  if (!fresh_dir(DRAG_DIR)) return log::log("debug: cannot create /tmp/mirvex-drag");
  auto out = std::make_shared<QFile>(QDir(DRAG_DIR).filePath("drag.txt"));
  if (!out->open(QIODevice::WriteOnly | QIODevice::Text)) return;
  QPointer<RegionView> view(region);
  region->scripted_drag(
      region::Handle{c.hx, c.hy}, c.dx, c.dy,
      [view, out](int step, QPointF pointer) {
        if (!view) return;
        const QWidget* panel = switcher_panel();
        const region::Live live = view->live();
        QTextStream(out.get()) << QString("step %1 pointer=%2,%3 outline=%4 switcher=%5 live=%6,%7,%8,%9\n")
                                      .arg(step)
                                      .arg(pointer.x())
                                      .arg(pointer.y())
                                      .arg(rect_text(view->rect_in_view().toRect()))
                                      .arg(panel ? rect_text(panel->geometry()) : QString("none"))
                                      .arg(live.w)
                                      .arg(live.h)
                                      .arg(live.x)
                                      .arg(live.y);
        out->flush();
        if (QScreen* s = view->screen()) {
          const QRect g = view->geometry();
          s->grabWindow(0, g.x(), g.y(), g.width(), g.height())
              .save(QDir(DRAG_DIR).filePath(QString("step-%1.png").arg(step, 2, 10, QChar('0'))));
        }
      },
      [] { log::log("debug: drag done"); });
}

void update_command(Command::Kind kind) {
  update::Updater* u = update::Updater::shared();
  // A development build carries no feed, so the program starts no updater.
  if (!u || !u->hasUpdater()) return log::log("debug: update: no updater runs in this build");
  if (kind == Command::Kind::Update) u->checkNow();
  else if (kind == Command::Kind::UpdatePrimary) u->primary();
  else u->secondary();
}

// "popover:" in the settings window: "windows:N" (shortcut N's windows, from 0), "exception:ID"
// (the exception row of that application), "color" (the outline's colours). The look editor's
// bar hears the names of its own pop-ups through the hub.
void settings_popover(SettingsWindow& window, const QString& name) {
  if (name.startsWith("windows:")) {
    bool ok = false;
    const int slot = name.mid(8).toInt(&ok);
    const QString button = QString("Windows and look, shortcut %1").arg(slot + 1);
    window.select(Pane::Switcher);
    for (auto* b : window.findChildren<QToolButton*>())
      if (ok && b->accessibleName() == button) return b->click();
  } else if (name.startsWith("exception:")) {
    window.select(Pane::Exceptions);
    for (auto* row : window.findChildren<ExceptionRow*>())
      if (row->bundle_id() == name.mid(10)) return row->open_popup();
  } else if (name == "color") {
    window.select(Pane::Focus);
    if (auto* picker = window.findChild<OutlineColorPicker*>()) return picker->open_popup();
  }
}

// "sheet:reset": the question before every setting goes back to its default. It waits for
// its answer in a loop of its own, so it is asked after this command has returned.
void settings_sheet(SettingsWindow& window, const QString& name) {
  if (name != "reset") return;
  window.select(Pane::General);
  if (auto* general = window.findChild<GeneralPane*>())
    QTimer::singleShot(0, general, [general] { general->confirm_reset(); });
}

}  // namespace

QString interface_name() { return QString::fromUtf8(BUNDLE_ID) + ".debug"; }

bool listening() { return LISTENING; }

void listen() {
  if (LISTENING) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return log::log("debug: no session bus; the debug channel is off");
  static Listener* listener = new Listener;  // lives as long as the process listens
  if (!bus.connect(QString(), QString(), interface_name(), MEMBER, listener, SLOT(command(QDBusMessage))))
    return log::log("debug: cannot listen on the session bus");
  LISTENING = true;
  log::log("debug: listening for " + interface_name().toStdString() + "." + MEMBER);
}

void run(const QString& text) {
  const std::optional<Command> c = parse(text.toStdString());
  if (!c) return;
  Controller* controller = Controller::shared();
  Store& store = Store::shared();
  using Kind = Command::Kind;
  switch (c->kind) {
    case Kind::Capture: return capture();
    case Kind::Screen: return screens();
    case Kind::Menubar: return click_status_item();
    case Kind::Native: return switcher_sequence(true);
    case Kind::Probe: return switcher_sequence(false);
    case Kind::Compare: return compare();
    case Kind::Onboarding: return Onboarding::show(false);
    case Kind::OnboardingShot: return onboarding_shots();
    case Kind::Update:
    case Kind::UpdatePrimary:
    case Kind::UpdateSecondary: return update_command(c->kind);
    case Kind::SetShortcut: store.field<int64_t>("shortcuts", 0, c->key, 0).set(c->value); return;
    case Kind::Set: store.integer(c->key).set(c->value); return;
    case Kind::Drag: return drag(*c);
    default: break;
  }
  const QString text_arg = QString::fromStdString(c->text);
  // The views that are open hear the text commands; the settings window answers them too.
  switch (c->kind) {
    case Kind::Popover: emit Hub::shared().popover(text_arg); break;
    case Kind::Search: emit Hub::shared().search(text_arg); break;
    case Kind::Sheet: emit Hub::shared().sheet(text_arg); break;
    case Kind::Pane: emit Hub::shared().pane(text_arg); break;
    default: break;
  }
  if (!controller) return;
  SettingsWindow& window = controller->window();
  switch (c->kind) {
    case Kind::Edit: return controller->beginEditing(c->slot);
    case Kind::Done: return controller->endEditing(true);
    case Kind::Close: window.close(); return;
    case Kind::Minimize: window.showMinimized(); return;
    case Kind::Restore:
      window.showNormal();
      window.raise();
      return;
    case Kind::Changed: return controller->settingChanged();
    case Kind::Pane:
      for (const PaneInfo& p : PANES)
        if (p.raw == c->text) window.select(p.pane);
      return;
    case Kind::Search: window.search_field()->setText(text_arg); return;
    case Kind::Popover:
      if (window.isVisible()) settings_popover(window, text_arg);
      return;
    case Kind::Sheet:
      if (window.isVisible()) settings_sheet(window, text_arg);
      return;
    default: return;
  }
}

Hub& Hub::shared() {
  static Hub* hub = new Hub;  // main thread; lives as long as the process
  return *hub;
}

}  // namespace mirvex::lib::debug

#include "debug.moc"
