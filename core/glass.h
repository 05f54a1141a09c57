// The glass material's arithmetic: the system-wide glass tint preference, the backdrop
// tuning it and the appearance give (how the backdrop's white and black are mapped, its
// saturation and blur), its smoothing while the preference moves, and the same tuning as a
// plain translucent fill for compositors that blur but cannot filter.
#pragma once

#include <optional>

namespace mirvex::glass {

// The preference when absent.
constexpr double DEFAULT_TINT = 0.66;

// "NSGlassTintAmount" clamped to [0, 1]; DEFAULT_TINT when absent or not a finite number.
double tint(std::optional<double> stored);

struct Tuning {
  double white = 0;       // what the backdrop's white becomes
  double black = 0;       // what its black becomes
  double saturation = 0;  // backdrop saturation
  double blur = 0;        // blur radius, points
};

// The backdrop's tuning for the appearance and tint amount `x`.
Tuning tune(bool dark, double x);

// Whether `current` already holds `target` (white and blur within 0.001): retuning then
// changes nothing.
bool tuned(const Tuning& current, const Tuning& target);

// One step of the watcher's smoothing: a fifth of the way towards `target`, or onto it when
// within 0.002.
double smooth(double smoothed, double target);

// The tuning drawn as one colour over a blurred backdrop: a grey at an alpha such that the
// backdrop's black comes out as `black` and its white as `white` (the saturation has no
// equivalent). Channel values and alpha in [0, 1].
struct Fill {
  double grey = 0, alpha = 0;
};
Fill fill(const Tuning& t);

}  // namespace mirvex::glass
