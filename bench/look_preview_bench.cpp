// The look editor's drag as the program sees it: one live-layout call (a drag step that
// widens the dragged frame), from the call to the end of the panel's paint at its new frame,
// over the sim with the look preview shown, on Qt's off-screen platform. A step must reach the
// panel within a frame (16.7 ms at 60 Hz) for the panel to follow the pointer.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QEvent>
#include <filesystem>
#include <memory>
#include <string>

#include "app/look_preview.h"
#include "app/panel.h"
#include "app/state.h"
#include "sys/sim/harness.h"

namespace mirvex {
namespace {

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// 20 windows of 5 applications on one 1440 × 900 display.
sys::sim::Desktop desktop() {
  sys::sim::Desktop d;
  sys::sim::Display main;
  main.uuid = "MAIN";
  main.id = 1;
  main.frame = main.visible = {0, 0, 1440, 900};
  main.spaces = {{1, 0, {}}};
  main.current = 1;
  d.displays = {main};
  for (Pid pid = 10; pid < 15; ++pid) {
    sys::sim::App a;
    a.pid = pid;
    a.name = "App " + std::to_string(pid);
    a.bundle_id = "org.example.app" + std::to_string(pid);
    d.apps.push_back(a);
  }
  for (Wid wid = 1; wid <= 20; ++wid) {
    sys::sim::Window w;
    w.wid = wid;
    w.pid = 10 + Pid(wid % 5);
    w.bounds = {100.0 + wid * 10, 100, 600, 400};
    w.spaces = {1};
    w.title = "Document " + std::to_string(wid) + " — a title of a few words";
    d.windows.push_back(w);
  }
  d.front = 10;
  d.self_pid = 4242;
  return d;
}

void BM_LiveLayoutToPaint(benchmark::State& state) {
  char tmpl[] = "/tmp/mirvex-bench-XXXXXX";
  const std::filesystem::path config = ::mkdtemp(tmpl);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  sys::sim::harness().sim.reset(desktop());
  auto st = std::make_unique<State>(Defaults{});
  State* s = st.get();
  s->panel = std::make_shared<Panel>();
  s->settings.style = static_cast<Style>(state.range(0));
  s->settings_window_shown = true;  // the look editor is open
  install_state(std::move(st));
  with_state(look_preview::demo);
  PaintCounter counter;
  s->panel->rows_view()->installEventFilter(&counter);
  QCoreApplication::processEvents();
  int step = 0;
  for (auto _ : state) {
    const int before = counter.paints;
    // A drag step to the right: the frame grows by 10 thousandths, the centre follows.
    const int32_t w = 400 + (step % 40) * 10;
    look_preview::live_layout(w, 500, 500 + (step % 40) * 5, 500);
    while (counter.paints == before) QCoreApplication::processEvents();
    ++step;
  }
  if (!s->panel->shown()) state.SkipWithError("the preview panel is not shown");
  state.SetLabel(state.range(0) == 0 ? "titles" : state.range(0) == 1 ? "appicons" : "thumbnails");
  take_state();
  std::filesystem::remove_all(config);
}
// CPU time is the whole process's: Qt's raster engine hands large fills to its worker threads.
BENCHMARK(BM_LiveLayoutToPaint)->Arg(0)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
