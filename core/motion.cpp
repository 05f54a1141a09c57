#include "core/motion.h"

#include <algorithm>
#include <cmath>

namespace mirvex::motion {
namespace {

// One coordinate of the cubic Bézier from (0, 0) to (1, 1) with inner control values a, b.
double bezier(double s, double a, double b) {
  const double r = 1 - s;
  return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
}
double bezier_slope(double s, double a, double b) {
  const double r = 1 - s;
  return 3 * r * r * a + 6 * r * s * (b - a) + 3 * s * s * (1 - b);
}

constexpr double X1 = 0.2, Y1 = 0.9, X2 = 0.3, Y2 = 1.0;

constexpr double STEP_MAX = 1.0 / 30;  // a late tick never advances the spring further
constexpr double SUBSTEPS_PER_S = 480;
constexpr double SETTLE_DISTANCE = 0.3;
constexpr double SETTLE_SPEED = 2;
constexpr double SHRINK_SPEED = 4000;
constexpr double SHRINK_MAX = 0.14;
constexpr double SETTLE_EPS = 0.001;

constexpr double CONTENT_S = 0.24, CONTENT_WELCOME_S = 0.55;
constexpr double CONTENT_DY = -14, CONTENT_WELCOME_DY = -36;
constexpr double ITEM_S = 0.6, ITEM_DY = 24;

Appear rise(double t, double duration, double from_dy) {
  const double k = standard_curve(duration > 0 ? t / duration : 1);
  return Appear{k, from_dy * (1 - k)};
}
double item_gap(size_t count) { return count ? std::min(0.5 / double(count), 0.08) : 0; }

}  // namespace

double standard_curve(double t) {
  t = std::clamp(t, 0.0, 1.0);
  // x(s) rises monotonically from 0 to 1 (both x controls lie in [0, 1]): Newton from s = t,
  // falling back to bisection where the slope is too flat to trust.
  double lo = 0, hi = 1, s = t;
  for (int i = 0; i < 32; ++i) {
    const double err = bezier(s, X1, X2) - t;
    if (std::abs(err) < 1e-9) break;
    (err > 0 ? hi : lo) = s;
    const double slope = bezier_slope(s, X1, X2);
    const double next = slope > 1e-6 ? s - err / slope : -1;
    s = next > lo && next < hi ? next : (lo + hi) / 2;
  }
  return bezier(s, Y1, Y2);
}

double Tempo::glide(double now) {
  const double interval = last ? std::clamp(now - *last, 0.0, TEMPO_WINDOW) : TEMPO_WINDOW;
  last = now;
  tau = std::max(interval / TEMPO_WINDOW, TEMPO_MIN);
  average = (average + interval) / 2;
  return tau;
}

double kick_strength(double average) { return std::clamp((TEMPO_WINDOW - average) / 0.32, 0.0, 1.0) * KICK_MAX; }

SpringParams edge_params(bool leading, bool calm) {
  if (calm) return {260, 32.2490309931942};  // critically damped: 2 √260
  return leading ? SpringParams{400, 30} : SpringParams{180, 18};
}

void Spring::aim(const Rect& from, const Rect& to, double tau, double average, bool calm_spring, double now) {
  if (!running) {
    edges[LEFT] = {from.x, 0, 0, 0, false};
    edges[RIGHT] = {from.x + from.w, 0, 0, 0, false};
    edges[TOP] = {from.y, 0, 0, 0, false};
    edges[BOTTOM] = {from.y + from.h, 0, 0, 0, false};
  }
  edges[LEFT].target = to.x;
  edges[RIGHT].target = to.x + to.w;
  edges[TOP].target = to.y;
  edges[BOTTOM].target = to.y + to.h;
  // The centre's displacement from where the highlight is now.
  const double dx = (to.x + to.w / 2) - (edges[LEFT].x + edges[RIGHT].x) / 2;
  const double dy = (to.y + to.h / 2) - (edges[TOP].x + edges[BOTTOM].x) / 2;
  const double k = calm_spring ? 0 : kick_strength(average) / std::max(std::hypot(dx, dy), 1.0);
  edges[LEFT].kick = edges[RIGHT].kick = dx * k;
  edges[TOP].kick = edges[BOTTOM].kick = dy * k;
  // The edge in the direction of travel leads; on an axis without travel both trail.
  edges[LEFT].leading = dx < 0;
  edges[RIGHT].leading = dx > 0;
  edges[TOP].leading = dy < 0;
  edges[BOTTOM].leading = dy > 0;
  calm = calm_spring;
  p = p0 = std::clamp(tau, TEMPO_MIN, 1.0);
  last = now;
  running = true;
}

bool Spring::step(double now) {
  const double dt = std::clamp(now - last, 0.0, STEP_MAX);
  last = now;
  p = std::min(p + 4 * dt, 1.0);
  const int n = std::max(static_cast<int>(std::ceil(dt * SUBSTEPS_PER_S)), 1);
  const double h = dt / n;
  const double w = p0 >= 1 ? 1 : (p - p0) / (1 - p0);
  bool settled = true;
  for (EdgeSpring& e : edges) {
    const SpringParams sp = edge_params(e.leading, calm);
    const double stiffness = sp.stiffness / (p * p), damping = sp.damping / p;
    const double goal = e.target + (1 - w) * e.kick;
    for (int i = 0; i < n; ++i) {
      e.v += h * (-stiffness * (e.x - goal) - damping * e.v);
      e.x += h * e.v;
    }
    settled = settled && std::abs(e.x - e.target) <= SETTLE_DISTANCE && std::abs(e.v) < SETTLE_SPEED;
  }
  if (!settled) return false;
  for (EdgeSpring& e : edges) {
    e.x = e.target;
    e.v = 0;
  }
  running = false;
  return true;
}

Rect Spring::frame() const {
  const auto& e = edges;
  // A long, fast glide can carry the trailing edge past the leading one as it swings back: the
  // highlight then closes to a line at their middle instead of turning inside out.
  auto span = [](double lo, double hi) { return hi >= lo ? std::pair(lo, hi - lo) : std::pair((lo + hi) / 2, 0.0); };
  const auto [x, w] = span(e[LEFT].x, e[RIGHT].x);
  const auto [y, h] = span(e[TOP].x, e[BOTTOM].x);
  const Rect r{x, y, w, h};
  if (calm) return r;
  const double vx = (edges[LEFT].v + edges[RIGHT].v) / 2, vy = (edges[TOP].v + edges[BOTTOM].v) / 2;
  const double a = std::min(std::hypot(vx, vy) / SHRINK_SPEED, 1.0) * SHRINK_MAX;
  return Rect{r.x + a * r.w / 2, r.y + a * r.h / 2, r.w * (1 - a), r.h * (1 - a)};
}

double spring_at(double t, double stiffness, double damping) {
  if (t <= 0) return 0;
  const double w0 = std::sqrt(stiffness);
  const double zeta = damping / (2 * w0);
  if (zeta < 1) {
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
  }
  if (zeta == 1) return 1 - std::exp(-w0 * t) * (1 + w0 * t);
  const double root = w0 * std::sqrt(zeta * zeta - 1);
  const double r1 = -zeta * w0 + root, r2 = -zeta * w0 - root;
  return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

double settling_duration(double stiffness, double damping) {
  const double w0 = std::sqrt(stiffness);
  const double zeta = damping / (2 * w0);
  if (zeta < 1) {
    // Past this the oscillation's envelope stays inside the band.
    return std::log(1 / (SETTLE_EPS * std::sqrt(1 - zeta * zeta))) / (zeta * w0);
  }
  // Without overshoot the approach is monotone: the first time inside the band is the answer.
  double lo = 0, hi = 1;
  while (1 - spring_at(hi, stiffness, damping) > SETTLE_EPS && hi < 3600) hi *= 2;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (1 - spring_at(mid, stiffness, damping) > SETTLE_EPS ? lo : hi) = mid;
  }
  return hi;
}

SpringParams swell_params(bool grow, double tau) {
  tau = std::clamp(tau, TEMPO_MIN, 1.0);
  return grow ? SpringParams{220 / (tau * tau), 26 / tau} : SpringParams{40 / (tau * tau), 12.5 / tau};
}

Appear content_appear(double t, bool welcome) {
  return rise(t, welcome ? CONTENT_WELCOME_S : CONTENT_S, welcome ? CONTENT_WELCOME_DY : CONTENT_DY);
}

Appear item_appear(size_t index, size_t count, double t, bool welcome) {
  const double begin = 0.6 * (welcome ? CONTENT_WELCOME_S : CONTENT_S) + double(index) * item_gap(count);
  return rise(t - begin, ITEM_S, ITEM_DY);
}

double appear_duration(size_t count, bool welcome) {
  const double content = welcome ? CONTENT_WELCOME_S : CONTENT_S;
  if (count == 0) return content;
  return std::max(content, 0.6 * content + double(count - 1) * item_gap(count) + ITEM_S);
}

double slide_at(double t) { return standard_curve(t / SLIDE_S); }

}  // namespace mirvex::motion
