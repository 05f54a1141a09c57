// The panel's motion as arithmetic: the standard timing curve, the typing tempo, the highlight
// spring that stretches in the direction of travel, the icon swell's damped spring and the
// staggered appearance of the items. Times are seconds on any monotonic clock; lengths are
// points. The panel feeds these from its animation ticks; nothing here keeps time itself.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "core/types.h"

namespace mirvex::motion {

// The standard curve: the cubic Bézier timing function with control points (0.2, 0.9) and
// (0.3, 1.0). `t` is the linear progress, clamped to [0, 1]; the answer is the eased progress.
double standard_curve(double t);

// Intervals between glides longer than this count as slow typing.
constexpr double TEMPO_WINDOW = 0.35;
constexpr double TEMPO_MIN = 0.15;
// How far fast typing throws the highlight past its target, at most.
constexpr double KICK_MAX = 28;

// The typing tempo the panel keeps across glides.
struct Tempo {
  std::optional<double> last;     // when the last glide happened
  double average = TEMPO_WINDOW;  // the running average of the intervals between glides
  double tau = 1;                 // the tempo factor, in [TEMPO_MIN, 1]; 1 is slow typing

  // Records a glide at `now` and answers the new tempo factor.
  double glide(double now);
};

// How many points a glide is kicked past its target for this average interval: nothing from
// TEMPO_WINDOW up, KICK_MAX for intervals of 30 ms and less.
double kick_strength(double average);

enum Edge : size_t { LEFT = 0, RIGHT = 1, TOP = 2, BOTTOM = 3 };

struct EdgeSpring {
  double x = 0, v = 0;  // position and velocity
  double target = 0;
  double kick = 0;  // added to the target at the start, fading out as the spring progresses
  bool leading = false;
};

// Four independent damped springs, one per edge of the selection highlight. The leading edge
// on each axis (the one in the direction of travel) is stiffer than the trailing one, so the
// highlight stretches as it moves; the calm variant (thumbnails) is critically damped on
// every edge and is never kicked.
struct Spring {
  std::array<EdgeSpring, 4> edges;
  double p = 1, p0 = 1;  // progress, and progress at the start
  double last = 0;       // when the spring last stepped
  bool calm = false;
  bool running = false;

  // Starts a glide at `now` from `from` to `to` with tempo `tau` and the average interval
  // `average`. A spring still running keeps its positions and velocities: the new glide
  // carries its momentum.
  void aim(const Rect& from, const Rect& to, double tau, double average, bool calm_spring, double now);
  // Advances to `now`; answers whether the spring settled (positions snapped to their
  // targets, velocities zero, no longer running).
  bool step(double now);
  // The highlight frame: the edges, shrunk on each axis by a share of its size that grows
  // with speed (none for the calm spring), half on each side.
  Rect frame() const;
};

// The stiffness and damping of an edge.
struct SpringParams {
  double stiffness = 0, damping = 0;
};
SpringParams edge_params(bool leading, bool calm);

// A damped spring of unit mass released from rest at 0 towards 1: its position at time `t`
// (it may overshoot 1 when underdamped).
double spring_at(double t, double stiffness, double damping);
// The time after which the spring stays within 0.001 of 1.
double settling_duration(double stiffness, double damping);

// The icon swell's spring: growing is brisk, shrinking back is slow; both quicken with fast
// typing (a smaller `tau`).
SpringParams swell_params(bool grow, double tau);

// The staggered appearance: what a layer shows `t` seconds after the panel appeared.
struct Appear {
  double opacity = 1;
  double dy = 0;  // offset down (positive) or up (negative), in points
};
// The whole content rises from 14 points above (36 and slower while the first-run window is
// up) and fades in.
Appear content_appear(double t, bool welcome);
// Item `index` of `count` rises from 24 points below and fades in, one after another.
Appear item_appear(size_t index, size_t count, double t, bool welcome);
// When the last item has landed.
double appear_duration(size_t count, bool welcome);

// The list changed under the open panel: rows that stay slide from their old frames to their
// new ones, and the window to its new frame, together over this long on the standard curve.
constexpr double SLIDE_S = 0.24;
// How far the slide has come `t` seconds after it began: 0 at the old frames, 1 at the new.
double slide_at(double t);

}  // namespace mirvex::motion
