#include "core/glass.h"

#include <algorithm>
#include <cmath>

namespace mirvex::glass {

double tint(std::optional<double> stored) {
  if (!stored || !std::isfinite(*stored)) return DEFAULT_TINT;
  return std::clamp(*stored, 0.0, 1.0);
}

Tuning tune(bool dark, double x) {
  if (dark) return Tuning{0.9 - 0.4 * x, x * 0.08 + 0.02, 1.1, 24 * x * x};
  return Tuning{0.96, x * 0.6 + 0.15, 1.2, 24 * x * x};
}

bool tuned(const Tuning& current, const Tuning& target) {
  return std::abs(current.white - target.white) <= 0.001 && std::abs(current.blur - target.blur) <= 0.001;
}

double smooth(double smoothed, double target) {
  if (std::abs(target - smoothed) > 0.002) return smoothed + 0.2 * (target - smoothed);
  return target;
}

Fill fill(const Tuning& t) {
  // Over a backdrop b the fill gives grey·alpha + b·(1 − alpha): b = 0 must give black and
  // b = 1 white, so 1 − alpha is their distance.
  const double alpha = std::clamp(1 - (t.white - t.black), 0.0, 1.0);
  const double grey = alpha > 0 ? std::clamp(t.black / alpha, 0.0, 1.0) : 0;
  return Fill{grey, alpha};
}

}  // namespace mirvex::glass
