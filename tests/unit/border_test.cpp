// The focus border's orchestration on the simulated desktop (virtual time) and the geometry of
// its window: which window it outlines, the hold while a window moves, the minimise that is
// taken back, and the clipping of the outline to one display.
#include <chrono>

#include "app/border.h"
#include "app/border_window.h"
#include "spine_fixture.h"

namespace mirvex::testing_spine {
namespace {

using namespace std::chrono_literals;

class BorderTest : public SpineTest {
 protected:
  // Alpha (pid 10) in front with windows 101 and 102, Beta (pid 20) with 201; border on.
  State& desk(std::vector<sys::sim::Window> extra = {}) {
    std::vector<sys::sim::Window> ws{window(101, 10), window(201, 20, {600, 100, 400, 300}),
                                     window(102, 10, {200, 200, 300, 200})};
    ws.insert(ws.end(), extra.begin(), extra.end());
    State& s = use(desktop({app(10, "Alpha"), app(20, "Beta")}, ws, 10));
    s.defaults.set("onboarded", true);  // past the first run, as a user's file is
    s.settings.border = true;
    s.hooks.update_border = border::update;
    s.hooks.hold_border = border::hold;
    s.hooks.border_show = [this](const std::optional<WindowInfo>& w, const Settings&) {
      shown.push_back(w ? std::optional<Wid>(w->wid) : std::nullopt);
    };
    s.hooks.border_fade_out = [this](int ms) { fades.push_back(ms); };
    s.hooks.border_watch = [this](const std::vector<Wid>& wids) { watched = wids; };
    snapshot(s);
    return s;
  }

  std::vector<Wid> candidate_wids() {
    std::vector<Wid> out;
    for (const WindowInfo& w : border::candidates(*S)) out.push_back(w.wid);
    return out;
  }

  std::vector<std::optional<Wid>> shown;
  std::vector<int> fades;
  std::vector<Wid> watched;
};

TEST_F(BorderTest, CandidatesAreTheFrontApplicationsDrawnWindowsFocusedFirst) {
  sys::sim::Window palette = window(103, 10, {50, 50, 100, 100});
  palette.layer = 3;
  sys::sim::Window clear = window(104, 10);
  clear.alpha = 0;
  State& s = desk({palette, clear});
  EXPECT_EQ(candidate_wids(), (std::vector<Wid>{101, 102, 103})) << "layer 0 first, front to back; no clear window";
  s.model.focused[10] = 102;
  EXPECT_EQ(candidate_wids(), (std::vector<Wid>{101, 102, 103})) << "focused but behind a layer-0 window";
  s.model.focused[10] = 103;
  EXPECT_EQ(candidate_wids(), (std::vector<Wid>{103, 101, 102})) << "focused on another layer";
  s.minimizing.insert(101);
  s.closing.insert(102);
  EXPECT_EQ(candidate_wids(), (std::vector<Wid>{103}));
  s.model.apps[10].hidden = true;
  EXPECT_TRUE(candidate_wids().empty()) << "a hidden application";
  s.model.apps[10].hidden = false;
  s.settings.border = false;
  EXPECT_TRUE(candidate_wids().empty());
}

// A destroyed window still drawn (the window server's stale row) stays out of the border; one
// no longer drawn is forgotten, and with the border off nothing is kept.
TEST_F(BorderTest, DestroyedWindowsAreRememberedOnlyWhileStillDrawn) {
  State& s = desk();
  s.gone = {101, 999};
  EXPECT_EQ(candidate_wids(), (std::vector<Wid>{102}));
  EXPECT_EQ(s.gone, std::set<Wid>{101});
  s.settings.border = false;
  EXPECT_TRUE(candidate_wids().empty());
  EXPECT_TRUE(s.gone.empty());
}

TEST_F(BorderTest, UpdateOutlinesTheFirstCandidateAndFadesOutWhenTurnedOff) {
  State& s = desk();
  border::update(s);
  EXPECT_EQ(s.border_target, std::optional<Wid>(101));
  EXPECT_EQ(shown.back(), std::optional<Wid>(101));
  EXPECT_EQ(watched, (std::vector<Wid>{101, 102}));
  EXPECT_EQ(rec.border_targets.back(), std::optional<Wid>(101)) << "the input layer knows the target";
  s.settings.borderFadeMs = 50;
  s.settings.border = false;
  border::update(s);
  EXPECT_EQ(fades, std::vector<int>{200}) << "the larger of borderFadeMs and 200 ms";
  EXPECT_FALSE(s.border_target);
}

TEST_F(BorderTest, AMovingWindowKeepsTheBorderHiddenUntilTwoSamplesAgreeAndTheButtonIsUp) {
  State& s = desk();
  border::update(s);
  const size_t shows = shown.size();
  border::hold(s);
  EXPECT_FALSE(s.border_target);
  EXPECT_TRUE(s.border_held);
  EXPECT_EQ(rec.border_order_outs, 1);
  advance(120ms);  // sample 0
  sim.set_bounds(101, {110, 100, 400, 300});
  advance(50ms);  // sample 1: moved since sample 0
  sim.set_bounds(101, {120, 100, 400, 300});
  advance(50ms);  // sample 2: moved again
  EXPECT_TRUE(s.border_held);
  sim.set_mouse_buttons(1);  // dragging, though the frame holds still
  advance(50ms);
  EXPECT_TRUE(s.border_held) << "a pressed button keeps the hold";
  sim.set_mouse_buttons(0);
  advance(50ms);
  EXPECT_FALSE(s.border_held);
  EXPECT_EQ(shown.size(), shows + 1);
  EXPECT_EQ(s.border_target, std::optional<Wid>(101));
  border::hold(s);
  border::hold(s);  // a second hold while held starts no second loop
  advance(170ms);
  EXPECT_FALSE(s.border_held) << "released 120 + 50 ms after the hold";
}

TEST_F(BorderTest, AMinimizeThatDoesNotHappenIsTakenBackAfterOneAndAHalfSeconds) {
  State& s = desk();
  s.settings.borderFadeMs = 150;
  border::update(s);
  border::begin_minimize(s, 101);  // the application never minimises it
  EXPECT_TRUE(s.model.windows.at(101).minimized);
  EXPECT_EQ(fades, std::vector<int>{150});
  advance(150ms);
  EXPECT_EQ(s.border_target, std::optional<Wid>(102)) << "after the fade the border goes to the next window";
  advance(1350ms);
  EXPECT_FALSE(s.minimizing.contains(101));
  EXPECT_FALSE(s.model.windows.at(101).minimized) << "Deminimized: still on screen";
  EXPECT_EQ(s.border_target, std::optional<Wid>(101));

  sim.set_minimized(101, true);  // this time it does minimise
  border::begin_minimize(s, 101);
  EXPECT_EQ(fades.size(), 2u);
  advance(1500ms);
  EXPECT_TRUE(s.minimizing.contains(101)) << "a minimise that happened stays recorded";
  EXPECT_TRUE(s.model.windows.at(101).minimized);
  EXPECT_EQ(s.border_target, std::optional<Wid>(102));
}

TEST_F(BorderTest, ACloseSignalForAnotherWindowIsOnlyLogged) {
  State& s = desk();
  border::update(s);
  border::begin_close(s, 201);
  EXPECT_EQ(count("border: close signal for non-target wid=201 target=Some(101)"), 1u);
  EXPECT_TRUE(s.closing.empty());
  EXPECT_EQ(s.border_target, std::optional<Wid>(101));
}

TEST(BorderGeometry, OutlineMarginsAndClippingToOneDisplay) {
  const std::vector<Rect> two{{0, 25, 1440, 875}, {1440, 0, 1920, 1080}};  // menu bar on the first
  struct Case {
    const char* name;
    Rect bounds;
    bool glow;
    border::Geometry want;
  };
  const Case cases[] = {
      {"plain: the stroke's width outside",
       {100, 100, 400, 300},
       false,
       {{94, 94, 412, 312}, {94, 94, 412, 312}, {94, 94, 412, 312}, 0}},
      {"glow: 20 more points of margin",
       {100, 100, 400, 300},
       true,
       {{74, 74, 452, 352}, {74, 74, 452, 352}, {94, 94, 412, 312}, 20}},
      {"under the menu bar only",
       {100, 10, 400, 300},
       false,
       {{94, 4, 412, 312}, {94, 25, 412, 291}, {94, 4, 412, 312}, 0}},
      {"across two displays: the one with more of it",
       {1300, 100, 400, 300},
       false,
       {{1294, 94, 412, 312}, {1440, 94, 266, 312}, {1294, 94, 412, 312}, 0}},
      {"on no display: the outline itself",
       {5000, 100, 400, 300},
       false,
       {{4994, 94, 412, 312}, {4994, 94, 412, 312}, {4994, 94, 412, 312}, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(border::geometry(c.bounds, two, 6, c.glow), c.want) << c.name;
}

}  // namespace
}  // namespace mirvex::testing_spine
