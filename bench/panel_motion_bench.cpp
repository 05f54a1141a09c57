// The panel's motion on a real X server (run it on Xvfb): frame pacing while the highlight
// glides down 20 rows and back at a key-repeat rate of 30 per second, as the gaps between the
// rows view's paints (median, p95, longest, in ms), and the show to first paint with motion
// on and off. Needs DISPLAY; Qt's xcb platform.
//
// To tell the panel's own work from the scheduler's, the glide also times every event the main
// thread handles (a paint with its flush, an animation tick, a timer) and reads, at each paint,
// the main thread's CPU time and its time spent runnable but waiting for a core
// (/proc/thread-self/schedstat). A gap between frames that the thread spent waiting for a core
// is the machine's; one it spent running the panel's code is the panel's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

#include "app/panel.h"
#include "app/shots.h"

namespace mirvex {
namespace {

// The calling thread's time on a core and time runnable but waiting for one, in ms, since it
// started. The waiting is the scheduler's statistics (zero where the kernel keeps none), exact
// here since the thread is running; its CPU time there lags by up to a tick, so that comes
// from the thread's CPU clock.
struct Sched {
  double cpu = 0, waited = 0;
};
Sched sched_now() {
  std::ifstream f("/proc/thread-self/schedstat");
  double run_ns = 0, wait_ns = 0;
  f >> run_ns >> wait_ns;
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  return Sched{double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6, wait_ns / 1e6};
}

// Times every event the main thread handles (outermost deliveries only: a nested one is inside
// its caller's time), while `timing` is on.
class TimedApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool timing = false;
  std::vector<double> handled;  // durations, ms
  std::vector<double> paints;   // the same, for update requests (a window's paint and flush)
  // Over the update requests: wall time, time on a core, time runnable but waiting for one;
  // the rest the thread slept (on Qt's drawing threads, or on the X server).
  double paint_wall = 0, paint_cpu = 0, paint_waited = 0;
  bool notify(QObject* o, QEvent* e) override {
    if (!timing || depth_ > 0) return QApplication::notify(o, e);
    ++depth_;
    const bool paint = e->type() == QEvent::UpdateRequest;
    const Sched before = paint ? sched_now() : Sched{};
    QElapsedTimer t;
    t.start();
    const bool done = QApplication::notify(o, e);
    const double ms = t.nsecsElapsed() / 1e6;
    --depth_;
    handled.push_back(ms);
    if (paint) {
      const Sched after = sched_now();
      paints.push_back(ms);
      paint_wall += ms, paint_cpu += after.cpu - before.cpu, paint_waited += after.waited - before.waited;
    }
    return done;
  }

 private:
  int depth_ = 0;
};
TimedApp* timed_app() { return static_cast<TimedApp*>(QCoreApplication::instance()); }

// When each paint of the rows view began, in ms since `clock` started, what share of the view
// it repainted, and the main thread's scheduling then.
class PaintTimes : public QObject {
 public:
  QElapsedTimer clock;
  std::vector<double> at;
  std::vector<Sched> sched;
  double share = 0;  // summed over the paints
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    at.push_back(clock.nsecsElapsed() / 1e6);
    sched.push_back(sched_now());
    const QSize whole = static_cast<QWidget*>(o)->size();
    double area = 0;
    for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) area += double(r.width()) * r.height();
    share += whole.isEmpty() ? 0 : area / (double(whole.width()) * whole.height());
    return false;
  }
};

void pump_for(double ms) {
  QElapsedTimer t;
  t.start();
  while (t.nsecsElapsed() / 1e6 < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

double nearest_rank(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t rank = static_cast<size_t>(std::ceil(p * double(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

Look demo_look(Style style) {
  Look l = look(Settings::defaults(), 0, 20, std::make_shared<Rect>(Rect{0, 0, 1280, 800}));
  l.style = style;
  return l;
}

void BM_GlidePacing(benchmark::State& state) {
  Panel panel;
  panel.set_reduce_motion([] { return false; });
  const std::vector<PanelItem> rows = shots::numbered_rows(20);
  const Look l = demo_look(static_cast<Style>(state.range(0)));
  panel.warm(rows, l);
  PaintTimes paints;
  panel.rows_view()->installEventFilter(&paints);
  std::vector<double> gaps;
  double shares = 0, frames = 0;
  // Over the gaps longer than two frame intervals at 60 Hz: their wall time, the main thread's
  // time on a core in them and its time waiting for one.
  constexpr double LONG_GAP_MS = 2000.0 / 60;
  double long_wall = 0, long_cpu = 0, long_waited = 0, longest_cpu = 0, longest_waited = 0, longest = 0;
  TimedApp& app = *timed_app();
  app.handled.clear();
  app.paints.clear();
  app.paint_wall = app.paint_cpu = app.paint_waited = 0;
  for (auto _ : state) {
    panel.show(rows, 0, l);
    pump_for(1500);  // the appearance lands
    paints.at.clear();
    paints.sched.clear();
    paints.clock.start();
    app.timing = true;
    const double share_before = paints.share;
    // Down 19 rows and back up, a key repeat every 1/30 s, then until everything rests.
    QElapsedTimer t;
    t.start();
    for (int k = 1; k <= 38; ++k) {
      panel.glide_to(k <= 19 ? size_t(k) : size_t(38 - k));
      while (t.nsecsElapsed() < int64_t(k) * 1000000000 / 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    while (panel.motion_state().running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    app.timing = false;
    for (size_t i = 1; i < paints.at.size(); ++i) {
      const double gap = paints.at[i] - paints.at[i - 1];
      const double cpu = paints.sched[i].cpu - paints.sched[i - 1].cpu;
      const double waited = paints.sched[i].waited - paints.sched[i - 1].waited;
      gaps.push_back(gap);
      if (gap > LONG_GAP_MS) long_wall += gap, long_cpu += cpu, long_waited += waited;
      if (gap > longest) longest = gap, longest_cpu = cpu, longest_waited = waited;
    }
    shares += paints.share - share_before;
    frames += double(paints.at.size());
    panel.hide();
    pump_for(50);
  }
  state.counters["frames"] = benchmark::Counter(double(gaps.size()), benchmark::Counter::kAvgIterations);
  state.counters["gap_median_ms"] = nearest_rank(gaps, 0.5);
  state.counters["gap_p95_ms"] = nearest_rank(gaps, 0.95);
  state.counters["painted_share"] = frames > 0 ? shares / frames : 0;  // of the rows view, per paint
  state.counters["gap_max_ms"] = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
  // The longest gap: the main thread's time on a core in it, and waiting for one.
  state.counters["max_gap_cpu_ms"] = longest_cpu;
  state.counters["max_gap_waited_ms"] = longest_waited;
  // All gaps over two frame intervals together.
  state.counters["long_gaps_ms"] = long_wall;
  state.counters["long_gaps_cpu_ms"] = long_cpu;
  state.counters["long_gaps_waited_ms"] = long_waited;
  // The main thread's own work: the longest single event it handled, and paint (with flush).
  state.counters["handler_max_ms"] =
      app.handled.empty() ? 0 : *std::max_element(app.handled.begin(), app.handled.end());
  state.counters["paint_p95_ms"] = nearest_rank(app.paints, 0.95);
  state.counters["paint_max_ms"] = app.paints.empty() ? 0 : *std::max_element(app.paints.begin(), app.paints.end());
  // Of all paints' wall time: the share on a core, waiting for one, and asleep.
  const double wall = std::max(app.paint_wall, 1e-9);
  state.counters["paint_cpu_share"] = app.paint_cpu / wall;
  state.counters["paint_waited_share"] = app.paint_waited / wall;
  state.counters["paint_slept_share"] = std::max(0.0, 1 - (app.paint_cpu + app.paint_waited) / wall);
  state.SetLabel(l.style == Style::Titles ? "titles" : "appicons");
}
BENCHMARK(BM_GlidePacing)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Show to the end of the first paint of the rows, motion on (1) and off (0).
void BM_ShowFirstPaintOnX(benchmark::State& state) {
  Panel panel;
  const bool motion = state.range(0) != 0;
  panel.set_reduce_motion([motion] { return !motion; });
  const std::vector<PanelItem> rows = shots::numbered_rows(20);
  const Look l = demo_look(Style::Titles);
  panel.warm(rows, l);
  PaintTimes paints;
  panel.rows_view()->installEventFilter(&paints);
  for (auto _ : state) {
    const size_t before = paints.at.size();
    panel.show(rows, 3, l);
    while (paints.at.size() == before) QCoreApplication::processEvents();
    state.PauseTiming();
    panel.hide();
    pump_for(20);
    state.ResumeTiming();
  }
  state.SetLabel(motion ? "motion" : "reduce motion");
}
BENCHMARK(BM_ShowFirstPaintOnX)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fputs("panel_motion_bench: needs an X display (run it on Xvfb)\n", stderr);
    return 77;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  mirvex::TimedApp app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  return 0;
}
