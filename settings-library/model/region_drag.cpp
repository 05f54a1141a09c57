#include "model/region_drag.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mirvex::lib::region {

namespace {

constexpr std::array<double, 7> FRACTIONS{0, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 3.0 / 4, 1};

// The first of `edges`, in order, whose nearest guide (the fractions of `length`) is within
// SNAP: the shift that puts it there, and the guide.
std::optional<std::pair<double, double>> snap(std::array<double, 3> edges, double length) {
  for (double edge : edges) {
    double best = 0;
    for (double f : FRACTIONS)
      if (std::abs(f * length - edge) < std::abs(best - edge)) best = f * length;
    if (std::abs(best - edge) <= SNAP) return std::pair{best - edge, best};
  }
  return std::nullopt;
}

double clamp_range(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

std::optional<Handle> handle_at(const Rect& r, Point p) {
  if (p.x < r.x - GRAB || p.x > r.x + r.w + GRAB || p.y < r.y - GRAB || p.y > r.y + r.h + GRAB) return std::nullopt;
  Handle h;
  if (std::abs(p.x - r.x) <= GRAB) h.x = -1;
  else if (std::abs(p.x - (r.x + r.w)) <= GRAB) h.x = 1;
  if (std::abs(p.y - (r.y + r.h)) <= GRAB) h.y = -1;
  else if (std::abs(p.y - r.y) <= GRAB) h.y = 1;
  return h;
}

Point handle_point(const Rect& r, Handle h) {
  const double x = h.x < 0 ? r.x : h.x > 0 ? r.x + r.w : r.x + r.w / 2;
  const double y = h.y < 0 ? r.y + r.h : h.y > 0 ? r.y : r.y + r.h / 2;
  return {x, y};
}

Dragged drag(const Rect& s, Handle h, double dx, double dy, Size view, bool snapping) {
  Dragged out{s};
  Rect& r = out.rect;
  if (h == Handle{}) {
    r.x = clamp_range(s.x + dx, 0, std::max(0.0, view.w - s.w));
    r.y = clamp_range(s.y + dy, 0, std::max(0.0, view.h - s.h));
    if (!snapping) return out;
    if (auto g = snap({r.x, r.x + r.w / 2, r.x + r.w}, view.w)) {
      r.x += g->first;
      out.guide_x = g->second;
    }
    // Bottom edge, centre, then top edge.
    if (auto g = snap({r.y + r.h, r.y + r.h / 2, r.y}, view.h)) {
      r.y += g->first;
      out.guide_y = g->second;
    }
    return out;
  }
  double left = s.x, right = s.x + s.w, top = s.y, bottom = s.y + s.h;
  if (h.y != 0) {
    // Every moving edge follows the pointer; the opposite edge stays.
    if (h.x < 0) left = clamp_range(s.x + dx, 0, right - MIN_W);
    if (h.x > 0) right = clamp_range(s.x + s.w + dx, left + MIN_W, view.w);
    if (h.y > 0) top = clamp_range(s.y + dy, 0, bottom - MIN_H);
    if (h.y < 0) bottom = clamp_range(s.y + s.h + dy, top + MIN_H, view.h);
  } else {
    // A side edge: both sides move together about the centre.
    const double centre = s.x + s.w / 2;
    const double width = std::max(MIN_W, s.w + 2 * dx * h.x);
    left = std::max(0.0, centre - width / 2);
    right = std::min(view.w, centre + width / 2);
  }
  r = Rect{left, top, right - left, bottom - top};
  return out;
}

Live live_values(const Rect& r, Size view, bool resize) {
  Live l;
  if (view.w <= 0 || view.h <= 0) return l;
  l.x = static_cast<int32_t>(std::lround((r.x + r.w / 2) / view.w * 1000));
  l.y = static_cast<int32_t>(std::lround((r.y + r.h / 2) / view.h * 1000));
  if (resize) {
    l.w = static_cast<int32_t>(std::lround(r.w / view.w * 1000));
    l.h = static_cast<int32_t>(std::lround(r.h / view.h * 1000));
  }
  return l;
}

}  // namespace mirvex::lib::region
