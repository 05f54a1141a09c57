#include "ui/debug.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScreen>
#include <QTextStream>
#include <QWidget>
#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "core/defaults.h"
#include "core/log.h"
#include "model/debug_command.h"
#include "model/panes.h"
#include "model/store.h"
#include "ui/controller.h"
#include "ui/region_view.h"
#include "ui/settings_window.h"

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

void not_here(std::string_view command) {
  log::log(fmt::format("debug: {} has nothing to drive in this build", command));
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
    case Kind::Menubar:
    case Kind::Native:
    case Kind::Probe:
    case Kind::Compare:
    case Kind::Onboarding:
    case Kind::OnboardingShot:
    case Kind::Update:
    case Kind::UpdatePrimary:
    case Kind::UpdateSecondary: return not_here(text.toStdString());
    case Kind::SetShortcut: store.field<int64_t>("shortcuts", 0, c->key, 0).set(c->value); return;
    case Kind::Set: store.integer(c->key).set(c->value); return;
    case Kind::Drag: return drag(*c);
    case Kind::Popover: emit Hub::shared().popover(QString::fromStdString(c->text)); return;
    case Kind::Search: emit Hub::shared().search(QString::fromStdString(c->text)); return;
    case Kind::Sheet: emit Hub::shared().sheet(QString::fromStdString(c->text)); return;
    default: break;
  }
  if (!controller) return;
  switch (c->kind) {
    case Kind::Edit: return controller->beginEditing(c->slot);
    case Kind::Done: return controller->endEditing(true);
    case Kind::Close: controller->window().close(); return;
    case Kind::Minimize: controller->window().showMinimized(); return;
    case Kind::Restore:
      controller->window().showNormal();
      controller->window().raise();
      return;
    case Kind::Changed: return controller->settingChanged();
    case Kind::Pane:
      for (const PaneInfo& p : PANES)
        if (p.raw == c->text) controller->window().select(p.pane);
      emit Hub::shared().pane(QString::fromStdString(c->text));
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
