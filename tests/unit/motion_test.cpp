#include "core/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mirvex::motion {
namespace {

constexpr double TICK = 1.0 / 120;

// The curve's points computed forwards from the Bézier parameter, independently of the
// solver: every (x(s), y(s)) must be on the curve.
TEST(StandardCurve, PassesThroughTheBezierPoints) {
  for (double s = 0; s <= 1.0001; s += 0.05) {
    const double r = 1 - s;
    const double x = 3 * r * r * s * 0.2 + 3 * r * s * s * 0.3 + s * s * s;
    const double y = 3 * r * r * s * 0.9 + 3 * r * s * s * 1.0 + s * s * s;
    EXPECT_NEAR(standard_curve(x), y, 1e-6) << "s=" << s;
  }
  EXPECT_EQ(standard_curve(-0.5), 0);
  EXPECT_EQ(standard_curve(2), 1);
  double prev = 0;
  for (double t = 0; t <= 1; t += 0.01) {
    const double v = standard_curve(t);
    EXPECT_GE(v, prev) << "monotone at t=" << t;
    EXPECT_LE(v, 1.0);
    prev = v;
  }
  EXPECT_GT(standard_curve(0.25), 0.75) << "most of the way early: a decisive ease-out";
}

TEST(Tempo, FastTypingShortensTauAndSlowTypingRestoresIt) {
  struct Case {
    const char* what;
    std::vector<double> glides;
    double tau, average;
  };
  const Case cases[] = {
      {"first glide counts as slow", {10}, 1, 0.35},
      {"second press 50 ms later", {10, 10.05}, 0.15, 0.2},
      {"steady 50 ms presses", {10, 10.05, 10.1, 10.15, 10.2, 10.25, 10.3}, 0.15, 0.0547},
      {"a second's wait", {10, 10.05, 11.05}, 1, 0.275},
      {"200 ms apart", {10, 10.2}, 0.2 / 0.35, 0.275},
      {"clock stepping back counts as no interval", {10, 9}, 0.15, 0.175},
  };
  for (const Case& c : cases) {
    Tempo t;
    for (double at : c.glides) t.glide(at);
    EXPECT_NEAR(t.tau, c.tau, 1e-3) << c.what;
    EXPECT_NEAR(t.average, c.average, 1e-3) << c.what;
  }
}

TEST(Tempo, KickFollowsTheAverageInterval) {
  const std::pair<double, double> cases[] = {{0.35, 0}, {1.0, 0}, {0.03, 28}, {0, 28}, {0.19, 14}, {0.27, 7}};
  for (auto [average, kick] : cases) EXPECT_NEAR(kick_strength(average), kick, 1e-9) << average;

  Tempo fast;
  for (int i = 0; i < 10; ++i) fast.glide(10 + i * 0.05);
  EXPECT_GT(kick_strength(fast.average), 26) << "fast typing kicks nearly the whole way";
  Tempo slow = fast;
  for (int i = 1; i <= 12; ++i) slow.glide(11 + i);
  EXPECT_EQ(slow.tau, 1);
  EXPECT_LT(kick_strength(slow.average), 0.01) << "slow typing lets the kick die away";
}

// Steps at 120 Hz until settled; answers the frames seen, or stops after 5 s.
std::vector<Rect> run(Spring& s, double start, std::vector<double>* velocities = nullptr) {
  std::vector<Rect> frames;
  double now = start;
  for (int i = 0; i < 600; ++i) {
    now += TICK;
    const bool done = s.step(now);
    frames.push_back(s.frame());
    if (velocities) velocities->push_back(s.edges[RIGHT].v);
    if (done) break;
  }
  return frames;
}

TEST(Spring, AlreadyThereSettlesOnTheFirstStep) {
  Spring s;
  const Rect at{100, 40, 200, 30};
  s.aim(Rect{100.2, 40.1, 200, 30}, at, 1, 0.35, false, 5);
  EXPECT_TRUE(s.step(5 + TICK));
  EXPECT_EQ(s.frame(), at);
  EXPECT_FALSE(s.running);
}

TEST(Spring, EverySpringSettlesExactlyOnItsTarget) {
  struct Case {
    const char* what;
    double tau, average;
    bool calm;
    Rect from, to;
  };
  const Case cases[] = {
      {"slow, down a row", 1, 0.35, false, {0, 0, 300, 40}, {0, 48, 300, 40}},
      {"fast, down a row", 0.15, 0.03, false, {0, 0, 300, 40}, {0, 48, 300, 40}},
      {"fast, far right", 0.15, 0.03, false, {0, 0, 100, 100}, {900, 0, 100, 100}},
      {"calm thumbnails, diagonal", 0.15, 0.03, true, {0, 0, 200, 150}, {220, 170, 240, 150}},
      {"resize in place", 1, 0.35, false, {10, 10, 100, 100}, {0, 0, 120, 120}},
  };
  for (const Case& c : cases) {
    Spring s;
    s.aim(c.from, c.to, c.tau, c.average, c.calm, 0);
    const std::vector<Rect> frames = run(s, 0);
    EXPECT_FALSE(s.running) << c.what;
    EXPECT_LT(frames.size(), 240u) << c.what << ": settles within 2 s";
    EXPECT_EQ(frames.back(), c.to) << c.what;
    for (const Rect& f : frames) {
      EXPECT_TRUE(std::isfinite(f.x) && std::isfinite(f.w)) << c.what;
      EXPECT_GE(f.w, 0) << c.what << ": never inside out";
      EXPECT_GE(f.h, 0) << c.what;
    }
  }
}

TEST(Spring, LeadingEdgeMovesFirstSoTheHighlightStretches) {
  Spring s;
  const Rect from{0, 0, 100, 40}, to{300, 0, 100, 40};
  s.aim(from, to, 1, 0.35, false, 0);
  EXPECT_TRUE(s.edges[RIGHT].leading);
  EXPECT_FALSE(s.edges[LEFT].leading);
  EXPECT_FALSE(s.edges[TOP].leading || s.edges[BOTTOM].leading) << "no vertical travel";
  double widest = 0;
  for (int i = 1; i <= 12; ++i) {
    s.step(i * TICK);
    const double right = s.edges[RIGHT].x - (from.x + from.w), left = s.edges[LEFT].x - from.x;
    EXPECT_GT(right, left) << "tick " << i;
    widest = std::max(widest, s.edges[RIGHT].x - s.edges[LEFT].x);
  }
  EXPECT_GT(widest, 110) << "stretched in the direction of travel";

  Spring back;
  back.aim(to, from, 1, 0.35, false, 0);
  EXPECT_TRUE(back.edges[LEFT].leading) << "moving left, the left edge leads";
}

TEST(Spring, FastTypingKicksPastTheTargetAndCalmNeverOvershoots) {
  auto furthest_right = [](double tau, double average, bool calm) {
    Spring s;
    s.aim(Rect{0, 0, 100, 40}, Rect{200, 0, 100, 40}, tau, average, calm, 0);
    double most = 0;
    for (int i = 1; i < 600 && s.running; ++i) {
      s.step(i * TICK);
      most = std::max(most, s.edges[RIGHT].x);
    }
    return most;
  };
  const double slow = furthest_right(1, 0.35, false), fast = furthest_right(0.15, 0.03, false);
  EXPECT_GT(fast, slow + 5) << "the kick throws the highlight further";
  EXPECT_LE(furthest_right(0.15, 0.03, true), 300 + 0.3) << "critically damped, no kick";
}

TEST(Spring, ShrinksWithSpeedButNotWhenCalm) {
  Spring s;
  s.aim(Rect{0, 0, 100, 100}, Rect{600, 0, 100, 100}, 0.15, 0.03, false, 0);
  s.step(TICK);
  s.step(2 * TICK);
  const double edge_w = s.edges[RIGHT].x - s.edges[LEFT].x;
  EXPECT_LT(s.frame().w, edge_w) << "shrinks while fast";
  EXPECT_LT(s.frame().h, 100);
  EXPECT_NEAR(s.frame().x + s.frame().w / 2, (s.edges[LEFT].x + s.edges[RIGHT].x) / 2, 1e-9) << "about its centre";

  Spring calm;
  calm.aim(Rect{0, 0, 100, 100}, Rect{600, 0, 100, 100}, 0.15, 0.03, true, 0);
  calm.step(TICK);
  calm.step(2 * TICK);
  EXPECT_EQ(calm.frame().h, 100);
}

TEST(Spring, ANewGlideCarriesTheRunningMomentum) {
  Spring s;
  s.aim(Rect{0, 0, 100, 40}, Rect{300, 0, 100, 40}, 1, 0.35, false, 0);
  for (int i = 1; i <= 6; ++i) s.step(i * TICK);
  const double x = s.edges[LEFT].x, v = s.edges[LEFT].v;
  ASSERT_GT(v, 0);
  s.aim(Rect{0, 0, 100, 40}, Rect{600, 0, 100, 40}, 1, 0.35, false, 6 * TICK);
  EXPECT_EQ(s.edges[LEFT].x, x) << "starts where it is, not from the given frame";
  EXPECT_EQ(s.edges[LEFT].v, v);
  EXPECT_EQ(s.edges[LEFT].target, 600);
}

TEST(Spring, ALateTickAdvancesAtMostAThirtiethOfASecond) {
  Spring a, b;
  a.aim(Rect{0, 0, 100, 40}, Rect{300, 0, 100, 40}, 1, 0.35, false, 0);
  b = a;
  a.step(5.0);  // the main thread was busy for seconds
  b.step(1.0 / 30);
  EXPECT_EQ(a.edges[RIGHT].x, b.edges[RIGHT].x);
  EXPECT_EQ(a.p, b.p);
}

TEST(SpringCurve, SettlingDurationIsWhenItStaysInsideTheBand) {
  struct Case {
    const char* what;
    SpringParams p;
  };
  const Case cases[] = {
      {"grow, slow typing", swell_params(true, 1)},
      {"grow, fast typing", swell_params(true, 0.15)},
      {"shrink, slow typing", swell_params(false, 1)},
      {"shrink, fast typing", swell_params(false, 0.15)},
      {"scale_to", {260, 24}},
      {"critically damped", {100, 20}},
      {"overdamped", {100, 50}},
  };
  for (const Case& c : cases) {
    const double d = settling_duration(c.p.stiffness, c.p.damping);
    ASSERT_GT(d, 0) << c.what;
    EXPECT_LT(d, 10) << c.what;
    for (double t = d; t < d + 2; t += 0.001) {
      ASSERT_LE(std::abs(1 - spring_at(t, c.p.stiffness, c.p.damping)), 0.001 + 1e-9) << c.what << " t=" << t;
    }
    double latest_out = 0;  // the spring is still visibly moving shortly before
    for (double t = 0; t < d; t += 0.001) {
      if (std::abs(1 - spring_at(t, c.p.stiffness, c.p.damping)) > 0.001) latest_out = t;
    }
    EXPECT_GT(latest_out, d * 0.6) << c.what << ": the duration is not padded far past the motion";
  }
  EXPECT_EQ(spring_at(0, 220, 26), 0);
  EXPECT_GT(spring_at(0.44, 220, 26), 1) << "the grow spring overshoots a little";
  EXPECT_LT(settling_duration(swell_params(true, 0.15).stiffness, swell_params(true, 0.15).damping),
            settling_duration(swell_params(true, 1).stiffness, swell_params(true, 1).damping))
      << "fast typing swells faster";
}

TEST(Appear, ContentThenItemsOneAfterAnother) {
  EXPECT_EQ(content_appear(0, false).opacity, 0);
  EXPECT_EQ(content_appear(0, false).dy, -14);
  EXPECT_EQ(content_appear(0, true).dy, -36);
  EXPECT_EQ(content_appear(0.24, false).opacity, 1);
  EXPECT_EQ(content_appear(0.24, false).dy, 0);
  EXPECT_LT(content_appear(0.24, true).opacity, 1) << "the first-run variant is slower";

  struct Case {
    size_t count;
    double gap;  // seconds between two items' starts
  };
  for (const Case c : {Case{3, 0.08}, Case{6, 0.08}, Case{10, 0.05}, Case{50, 0.01}}) {
    for (size_t i = 0; i < c.count; ++i) {
      const double begin = 0.144 + i * c.gap;
      EXPECT_EQ(item_appear(i, c.count, begin - 0.001, false).opacity, 0) << c.count << "/" << i;
      EXPECT_EQ(item_appear(i, c.count, begin - 0.001, false).dy, 24);
      EXPECT_GT(item_appear(i, c.count, begin + 0.05, false).opacity, 0);
      EXPECT_EQ(item_appear(i, c.count, begin + 0.6, false).opacity, 1);
    }
    const double end = appear_duration(c.count, false);
    EXPECT_NEAR(end, 0.144 + (c.count - 1) * c.gap + 0.6, 1e-9);
    EXPECT_LT(item_appear(c.count - 1, c.count, end - 0.05, false).opacity, 1);
    EXPECT_EQ(item_appear(c.count - 1, c.count, end, false).dy, 0);
  }
  EXPECT_NEAR(appear_duration(0, false), 0.24, 1e-9);
}

}  // namespace
}  // namespace mirvex::motion
