#include "core/glass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mirvex::glass {
namespace {

TEST(Glass, TintPreferenceIsClampedWithADefault) {
  const std::pair<std::optional<double>, double> cases[] = {
      {std::nullopt, 0.66},
      {1.5, 1.0},
      {-0.2, 0.0},
      {0.3, 0.3},
      {std::numeric_limits<double>::quiet_NaN(), 0.66},
      {std::numeric_limits<double>::infinity(), 0.66},
  };
  for (auto [stored, want] : cases) EXPECT_EQ(tint(stored), want);
}

TEST(Glass, TuningFollowsTheAppearanceAndTheTint) {
  struct Case {
    bool dark;
    double x, white, black, saturation, blur;
  };
  const Case cases[] = {
      {true, 0, 0.9, 0.02, 1.1, 0},   {true, 1, 0.5, 0.1, 1.1, 24},    {true, 0.66, 0.636, 0.0728, 1.1, 10.4544},
      {false, 0, 0.96, 0.15, 1.2, 0}, {false, 1, 0.96, 0.75, 1.2, 24},
  };
  for (const Case& c : cases) {
    const Tuning t = tune(c.dark, c.x);
    EXPECT_NEAR(t.white, c.white, 1e-9) << c.dark << c.x;
    EXPECT_NEAR(t.black, c.black, 1e-9);
    EXPECT_EQ(t.saturation, c.saturation);
    EXPECT_NEAR(t.blur, c.blur, 1e-9);
  }
  EXPECT_TRUE(tuned(tune(true, 0.5), tune(true, 0.5))) << "the same arguments twice change nothing";
  EXPECT_FALSE(tuned(tune(true, 0.5), tune(true, 0.51)));
  EXPECT_TRUE(tuned(tune(false, 0.5), Tuning{0.9605, 0, 0, 6.0005}));
}

TEST(Glass, SmoothingMovesAFifthOfTheWayThenSnaps) {
  EXPECT_NEAR(smooth(0.66, 0.16), 0.56, 1e-12);
  EXPECT_EQ(smooth(0.66, 0.661), 0.661);
  double s = 0;
  int steps = 0;
  while (s != 1 && steps < 100) s = smooth(s, 1), ++steps;
  EXPECT_EQ(s, 1) << "reaches the preference in finite steps";
  EXPECT_LT(steps, 40);
}

TEST(Glass, FillMapsTheBackdropsBlackAndWhiteWhereTheTuningSays) {
  for (bool dark : {false, true}) {
    for (double x : {0.0, 0.3, 0.66, 1.0}) {
      const Tuning t = tune(dark, x);
      const Fill f = fill(t);
      auto over = [&](double backdrop) { return f.grey * f.alpha + backdrop * (1 - f.alpha); };
      EXPECT_NEAR(over(0), t.black, 1e-9) << dark << " " << x;
      EXPECT_NEAR(over(1), t.white, 1e-9) << dark << " " << x;
      EXPECT_GE(f.alpha, 0);
      EXPECT_LE(f.alpha, 1);
    }
  }
  EXPECT_EQ(fill(Tuning{0.5, 0.5, 1, 0}).alpha, 1) << "a flat backdrop is an opaque fill";
}

}  // namespace
}  // namespace mirvex::glass
