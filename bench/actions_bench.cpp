// The main thread while a hung application is asked to close its window (simulated desktop,
// virtual time for the main queue, the real window-action thread). The application's calls
// block (`hold`), as a hung application's do until their messaging timeout; the close of the
// window the border outlines then runs its 60 checks, 50 ms apart, and the hold ends. Every
// piece of main-thread work on the way is timed: the Act effect, each close check, the
// completion and the refresh. Reported: the longest of them ("longest_stall_ms") and the
// longest of each kind. A run where the close loop did not start on the outlined window, or
// did not end after its 60 checks, is reported as an error, not as a figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "app/actions.h"
#include "app/border.h"
#include "app/snapshot.h"
#include "app/summon.h"
#include "sys/sim/builders.h"
#include "sys/sim/harness.h"

namespace mirvex {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

sys::sim::Desktop hung_desktop() {
  namespace build = sys::sim::build;
  std::vector<sys::sim::App> apps;
  std::vector<sys::sim::Window> windows;
  for (Pid pid = 10; pid < 30; ++pid) {
    apps.push_back(build::app(pid, "App " + std::to_string(pid), "org.example.app" + std::to_string(pid)));
    for (Wid n = 0; n < 3; ++n)
      windows.push_back(build::window(Wid(pid) * 10 + n, pid, {double(20 * n), double(10 * pid), 600, 400}));
  }
  return build::desktop(std::move(apps), std::move(windows), 10);
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void BM_HungCloseMainThreadStall(benchmark::State& state) {
  sys::sim::Harness& h = sys::sim::harness();
  actions::Thread thread;
  double longest = 0, act_ms = 0, check_ms = 0, completion_ms = 0, refresh_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    h.sim.reset(hung_desktop());
    auto st = std::make_unique<State>(Defaults{});
    st->settings.border = true;
    st->defaults.set_arguments({"-onboarded", "1"});  // past the guide, which keeps the border off
    st->hooks.update_border = border::update;
    st->hooks.run_action = [&thread](State& s, const Entry& e, Action a, ActionUndo undo) {
      actions::run(s, a, e, undo, thread);
    };
    install_state(std::move(st));
    with_state([](State& s) {
      snapshot(s);
      border::update(s);
      on_input(s, in::Hotkey{}, Clock::now());
    });
    h.sim.hold(10);
    state.ResumeTiming();

    entry::Window target;
    target.wid = 100;
    target.pid = 10;
    bool outlined = false, closing = false;
    with_state([&](State& s) { outlined = s.border_target == target.wid; });
    if (!outlined) return state.SkipWithError("the border does not outline the window to close");
    auto t = Clock::now();
    with_state([&](State& s) { actions::act(s, target, Action::Close); });
    act_ms = std::max(act_ms, ms_since(t));
    h.sim.wait_held(10);            // the action thread is stuck in the application
    for (int i = 0; i < 62; ++i) {  // the 60 close checks, 50 ms apart
      t = Clock::now();
      h.queue.advance(50ms);
      check_ms = std::max(check_ms, ms_since(t));
      if (i == 0) with_state([&](State& s) { closing = s.closing.contains(target.wid); });
    }
    with_state([&](State& s) { closing = closing && !s.closing.contains(target.wid); });
    if (!closing) return state.SkipWithError("the close loop did not run its 60 checks while the application hung");
    h.sim.release(10);
    thread.wait_idle();
    t = Clock::now();
    h.queue.run_due();  // the completion
    completion_ms = std::max(completion_ms, ms_since(t));
    t = Clock::now();
    h.queue.advance(150ms);  // the refresh
    refresh_ms = std::max(refresh_ms, ms_since(t));
    longest = std::max({longest, act_ms, check_ms, completion_ms, refresh_ms});

    state.PauseTiming();
    h.queue.advance(5s);
    take_state();
    state.ResumeTiming();
  }
  state.counters["longest_stall_ms"] = longest;
  state.counters["act_ms"] = act_ms;
  state.counters["check_ms"] = check_ms;
  state.counters["completion_ms"] = completion_ms;
  state.counters["refresh_ms"] = refresh_ms;
}
BENCHMARK(BM_HungCloseMainThreadStall)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace mirvex
