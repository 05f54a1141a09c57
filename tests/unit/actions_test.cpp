// Window actions from the open panel on the simulated desktop: what each action does to the
// desktop, the refresh 150 ms after it finished, the undo of a failed one, and a hung
// application that never blocks the main thread. Time is virtual except for the action thread.
#include <chrono>

#include "app/actions.h"
#include "app/border.h"
#include "app/summon.h"
#include "spine_fixture.h"

namespace mirvex::testing_spine {
namespace {

using namespace std::chrono_literals;

entry::Window win(Wid wid, Pid pid, bool minimized = false) {
  entry::Window w;
  w.wid = wid;
  w.pid = pid;
  w.minimized = minimized;
  return w;
}

entry::App app_entry(Pid pid) {
  entry::App a;
  a.pid = pid;
  return a;
}

class ActionsTest : public SpineTest {
 protected:
  // Alpha (pid 10: windows 101, 102) in front, Beta (pid 20: window 201); a session is open, so
  // every Refresh shows the panel's rows again (one "summon_ms=" line each).
  State& two_apps(sys::sim::App alpha = app(10, "Alpha")) {
    State& s = use(desktop({std::move(alpha), app(20, "Beta")},
                           {window(101, 10), window(201, 20, {600, 100, 400, 300}), window(102, 10)}, 10));
    s.hooks.run_action = [this](State& st, const Entry& e, Action a, ActionUndo undo) {
      undos.push_back(undo);
      actions::run(st, a, e, undo, thread);
    };
    s.defaults.set("onboarded", true);  // past the first run, as a user's file is
    snapshot(s);
    for (Wid w : {102u, 201u, 101u}) s.model.apply(ev::Focused{w});
    on_input(s, in::Hotkey{}, std::chrono::steady_clock::now());
    return s;
  }

  void act(const Entry& e, Action a) {
    with_state([&](State& s) { actions::act(s, e, a); });
  }

  // Lets the action thread finish and its outcome reach the main thread; returns the number of
  // refreshes (rows shown again) in the 150 ms that follow, checking none came early.
  size_t refreshes_after_finish() {
    thread.wait_idle();
    harness().queue.run_due();
    const size_t before = count("summon_ms=");
    advance(149ms);
    EXPECT_EQ(count("summon_ms="), before) << "no refresh before 150 ms";
    advance(1ms);
    return count("summon_ms=") - before;
  }

  std::optional<sys::sim::Window> sim_window(Wid wid) {
    for (const auto& w : sim.desktop().windows)
      if (w.wid == wid) return w;
    return std::nullopt;
  }

  std::vector<ActionUndo> undos;
  actions::Thread thread;
};

TEST_F(ActionsTest, WindowActionsToggleAndCloseThenRefreshOnce) {
  struct Case {
    const char* name;
    bool minimized, fullscreen;
    Action action;
    const char* logged;                                     // the action thread's line
    std::optional<bool> minimized_after, fullscreen_after;  // none: the window is gone
  };
  const Case cases[] = {
      {"minimise", false, false, Action::Minimize, "action: AXMinimized 101 -> true: 0", true, false},
      {"restore a minimised window", true, false, Action::Minimize, "action: AXMinimized 101 -> false: 0", false,
       false},
      {"enter full screen", false, false, Action::Fullscreen, "action: AXFullScreen 101 -> true: 0", false, true},
      {"leave full screen", false, true, Action::Fullscreen, "action: AXFullScreen 101 -> false: 0", false, false},
      {"close", false, false, Action::Close, "action: close 101: 0", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(testing_config::LOGGED_MU);
      testing_config::LOGGED.clear();
    }
    undos.clear();
    sys::sim::Window w101 = window(101, 10);
    w101.minimized = c.minimized;
    w101.fullscreen = c.fullscreen;
    State& s = use(desktop({app(10, "Alpha")}, {w101, window(102, 10)}, 10));
    s.hooks.run_action = [this](State& st, const Entry& e, Action a, ActionUndo undo) {
      undos.push_back(undo);
      actions::run(st, a, e, undo, thread);
    };
    s.defaults.set("onboarded", true);  // past the first run, as a user's file is
    snapshot(s);
    if (c.minimized) s.model.apply(ev::Minimized{101});  // as the accessibility worker reports it
    on_input(s, in::Hotkey{}, std::chrono::steady_clock::now());

    act(win(101, 10, c.minimized), c.action);
    EXPECT_EQ(refreshes_after_finish(), 1u);
    EXPECT_EQ(lines("action: A").size() + lines("action: close").size(), 1u);
    EXPECT_EQ(count(c.logged), 1u) << c.logged;
    const std::optional<sys::sim::Window> after = sim_window(101);
    ASSERT_EQ(after.has_value(), c.minimized_after.has_value());
    if (after) {
      EXPECT_EQ(after->minimized, *c.minimized_after);
      EXPECT_EQ(after->fullscreen, *c.fullscreen_after);
    }
    ASSERT_EQ(undos.size(), 1u);
    EXPECT_EQ(undos[0].minimizing,
              (c.action == Action::Minimize && !c.minimized) ? std::optional<Wid>(101) : std::nullopt);
    EXPECT_EQ(S->minimizing.contains(101), c.action == Action::Minimize && !c.minimized)
        << "a minimise that worked stays recorded";
    EXPECT_EQ(count("summon_ms="), 2u) << "the summon and one refresh";
    harness().queue.advance(5s);
    take_state();
  }
}

TEST_F(ActionsTest, HideUnhidesAHiddenAppAndQuitClosesPolitely) {
  two_apps();
  act(app_entry(20), Action::Hide);
  EXPECT_TRUE(sim.desktop().apps[1].hidden);
  EXPECT_EQ(refreshes_after_finish(), 1u);
  act(win(201, 20), Action::Hide);
  EXPECT_FALSE(sim.desktop().apps[1].hidden) << "hide on a hidden application unhides it";
  EXPECT_EQ(refreshes_after_finish(), 1u);
  act(app_entry(20), Action::Quit);
  EXPECT_EQ(sim.desktop().apps.size(), 1u);
  EXPECT_FALSE(sim_window(201));
  EXPECT_EQ(refreshes_after_finish(), 1u);
  EXPECT_EQ(count("action: Quit on "), 1u);
}

TEST_F(ActionsTest, WindowActionsOnAnAppOrAGoneAppChangeNothingAndStillRefresh) {
  two_apps();
  sim.clear_journal();
  for (Action a : {Action::Close, Action::Minimize, Action::Fullscreen}) {
    act(app_entry(10), a);
    EXPECT_EQ(refreshes_after_finish(), 1u);
  }
  act(app_entry(99), Action::Hide);  // no such application
  EXPECT_EQ(refreshes_after_finish(), 1u);
  act(app_entry(99), Action::Quit);
  EXPECT_EQ(refreshes_after_finish(), 1u);
  EXPECT_TRUE(sim.journal().ax_calls.empty()) << "no accessibility call for an application entry";
  EXPECT_EQ(sim.desktop().windows.size(), 3u);
  EXPECT_FALSE(sim.desktop().apps[0].hidden);
}

TEST_F(ActionsTest, AFailedMinimizeIsTakenBackInTheModel) {
  State& s = two_apps();
  sim.set_hung(10, true);
  act(win(101, 10), Action::Minimize);
  EXPECT_TRUE(s.model.windows.at(101).minimized) << "recorded at once, before the application answers";
  EXPECT_TRUE(s.minimizing.contains(101));
  EXPECT_EQ(refreshes_after_finish(), 1u);
  EXPECT_EQ(count("action: AXMinimized 101: no element"), 1u) << "its windows cannot be listed";
  EXPECT_FALSE(s.model.windows.at(101).minimized) << "Deminimized after the failure";
  EXPECT_FALSE(s.minimizing.contains(101));
}

TEST_F(ActionsTest, AFailedCloseOfTheOutlinedWindowBringsTheBorderBack) {
  State& s = two_apps();
  s.settings.border = true;
  std::vector<std::optional<Wid>> shown;
  s.hooks.update_border = border::update;
  s.hooks.border_show = [&](const std::optional<WindowInfo>& w, const Settings&) {
    shown.push_back(w ? std::optional<Wid>(w->wid) : std::nullopt);
  };
  border::update(s);
  ASSERT_EQ(s.border_target, std::optional<Wid>(101));
  sim.set_hung(10, true);
  act(win(101, 10), Action::Close);
  EXPECT_EQ(count("border: closing target wid=101"), 1u);
  EXPECT_FALSE(s.border_target) << "ordered out while the close is pending";
  ASSERT_EQ(undos.size(), 1u);
  EXPECT_EQ(undos[0].closing, std::optional<Wid>(101));
  EXPECT_EQ(refreshes_after_finish(), 1u);
  EXPECT_EQ(count("action: close 101: no close button"), 1u);
  EXPECT_FALSE(s.closing.contains(101));
  EXPECT_EQ(s.border_target, std::optional<Wid>(101)) << "the border is back on the window";
  EXPECT_EQ(shown.back(), std::optional<Wid>(101));
}

// A held application blocks only the action thread; the main thread goes on, and the next
// action waits its turn behind the held one.
TEST_F(ActionsTest, AHungApplicationNeverBlocksTheMainThreadAndJobsRunInOrder) {
  two_apps();
  sim.clear_journal();
  sim.hold(10);
  act(win(101, 10), Action::Minimize);
  sim.wait_held(10);
  act(win(201, 20), Action::Fullscreen);  // queued behind the held job
  act(app_entry(20), Action::Hide);       // application-level: on the main thread at once
  EXPECT_TRUE(sim.desktop().apps[1].hidden);
  EXPECT_FALSE(sim_window(201)->fullscreen) << "the second window action waits for the first";
  sim.release(10);
  thread.wait_idle();
  EXPECT_TRUE(sim_window(101)->minimized);
  EXPECT_TRUE(sim_window(201)->fullscreen);
  std::vector<Pid> order;
  for (const auto& [pid, call] : sim.journal().ax_calls)
    if (call == sys::ax::MINIMIZED || call == sys::ax::FULLSCREEN) order.push_back(pid);
  EXPECT_EQ(order, (std::vector<Pid>{10, 10, 20, 20})) << "read and set of 101, then of 201";
}

TEST_F(ActionsTest, ACloseTheApplicationIgnoresRestoresTheBorderAfterSixtyChecks) {
  sys::sim::App stubborn = app(10, "Alpha");
  stubborn.ignores_close = true;
  State& s = two_apps(stubborn);
  s.settings.border = true;
  s.hooks.update_border = border::update;
  border::update(s);
  act(win(101, 10), Action::Close);
  EXPECT_EQ(refreshes_after_finish(), 1u);
  EXPECT_EQ(count("action: close 101: 0"), 1u) << "the press itself is accepted";
  EXPECT_TRUE(s.closing.contains(101));
  advance(2800ms);  // checks every 50 ms from the action on: the 59th at 2950 ms
  EXPECT_TRUE(s.closing.contains(101)) << "still confirming";
  EXPECT_EQ(count("border: close ignored"), 0u);
  advance(100ms);  // the 60th at 3000 ms
  EXPECT_EQ(count("border: close ignored; window still tracked and onscreen wid=101; restoring border"), 1u);
  EXPECT_FALSE(s.closing.contains(101));
  EXPECT_EQ(s.border_target, std::optional<Wid>(101));
}

TEST_F(ActionsTest, AConfirmedCloseMovesTheBorderToTheNextWindow) {
  State& s = two_apps();
  s.settings.border = true;
  s.hooks.update_border = border::update;
  border::update(s);
  act(win(101, 10), Action::Close);
  thread.wait_idle();
  harness().queue.run_due();
  advance(50ms);
  EXPECT_EQ(count("border: close confirmed absent wid=101 attempts=0"), 1u);
  EXPECT_FALSE(s.closing.contains(101));
  EXPECT_EQ(s.border_target, std::optional<Wid>(102));
}

}  // namespace
}  // namespace mirvex::testing_spine
