// settings_open: how long the first opening of the settings window takes — loading and binding
// libmirvex_settings.so, building the window, its first paint — beside showing a bare Qt
// Widgets window of the same size in the same process (after it, so Qt's own start-up is paid
// by the bare window). Prints milliseconds. Needs a display (or QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <variant>

#include "app/settings.h"

namespace {

// Notes the first paint of any widget of a given top-level window.
class FirstPaint : public QObject {
 public:
  std::function<bool(QWidget*)> of;
  bool painted = false;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && !painted)
      if (auto* w = qobject_cast<QWidget*>(o); w && of && of(w->window())) painted = true;
    return false;
  }
};

double wait_paint(FirstPaint& f, const QElapsedTimer& t) {
  while (!f.painted && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return t.nsecsElapsed() / 1e6;
}

void changed(int32_t) {}
void closed() {}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  FirstPaint paint;
  app.installEventFilter(&paint);

  QElapsedTimer t;
  t.start();
  auto* bare = new QWidget;
  bare->resize(880, 620);
  paint.of = [bare](QWidget* w) { return w == bare; };
  bare->show();
  const double bare_ms = wait_paint(paint, t);
  bare->close();
  delete bare;

  paint.painted = false;
  paint.of = [](QWidget* w) { return w->windowTitle() == "mirvex Settings"; };
  t.restart();
  std::variant<mirvex::settings::Library, std::string> lib =
      mirvex::settings::bind(mirvex::settings::candidates(QCoreApplication::applicationDirPath().toStdString()));
  if (auto* why = std::get_if<std::string>(&lib)) {
    std::fprintf(stderr, "%s\n", why->c_str());
    return 1;
  }
  const double bound_ms = t.nsecsElapsed() / 1e6;
  std::get<mirvex::settings::Library>(lib).show(changed, closed);
  const double shown_ms = t.nsecsElapsed() / 1e6;
  const double settings_ms = wait_paint(paint, t);
  std::printf(
      "bare_window_ms=%.1f settings_first_open_ms=%.1f (load+bind %.1f, build+show %.1f, to first paint %.1f) "
      "ratio=%.2f\n",
      bare_ms, settings_ms, bound_ms, shown_ms - bound_ms, settings_ms - shown_ms, settings_ms / bare_ms);
  return paint.painted ? 0 : 1;
}
