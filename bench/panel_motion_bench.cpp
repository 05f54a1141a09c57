// The panel's motion on a real X server (run it on Xvfb): frame pacing while the highlight
// glides down 20 rows and back at a key-repeat rate of 30 per second, as the gaps between the
// rows view's paints (median, p95, longest, in ms), and the show to first paint with motion
// on and off. Needs DISPLAY; Qt's xcb platform.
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
#include <vector>

#include "app/panel.h"
#include "app/shots.h"

namespace mirvex {
namespace {

// When each paint of the rows view began, in ms since `clock` started, and what share of the
// view it repainted.
class PaintTimes : public QObject {
 public:
  QElapsedTimer clock;
  std::vector<double> at;
  double share = 0;  // summed over the paints
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    at.push_back(clock.nsecsElapsed() / 1e6);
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
  for (auto _ : state) {
    panel.show(rows, 0, l);
    pump_for(1500);  // the appearance lands
    paints.at.clear();
    paints.clock.start();
    const double share_before = paints.share;
    // Down 19 rows and back up, a key repeat every 1/30 s, then until everything rests.
    QElapsedTimer t;
    t.start();
    for (int k = 1; k <= 38; ++k) {
      panel.glide_to(k <= 19 ? size_t(k) : size_t(38 - k));
      while (t.nsecsElapsed() < int64_t(k) * 1000000000 / 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    while (panel.motion_state().running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    for (size_t i = 1; i < paints.at.size(); ++i) gaps.push_back(paints.at[i] - paints.at[i - 1]);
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
  QApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  return 0;
}
