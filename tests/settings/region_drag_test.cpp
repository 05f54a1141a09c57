// The look editor's region arithmetic, headless: handles, snapping, minimum sizes and the live
// values.
#include "model/region_drag.h"

#include <gtest/gtest.h>

namespace mirvex::lib::region {
namespace {

constexpr Size VIEW{1000, 800};

TEST(RegionDrag, HandlesAreTheEdgesCornersAndInside) {
  const Rect r{100, 100, 400, 200};  // right 500, bottom 300
  struct Case {
    Point p;
    std::optional<Handle> want;
  };
  const Case cases[] = {
      {{300, 200}, Handle{0, 0}},  {{95, 200}, Handle{-1, 0}},  {{507, 200}, Handle{1, 0}},
      {{300, 94}, Handle{0, 1}},   {{300, 306}, Handle{0, -1}}, {{100, 100}, Handle{-1, 1}},
      {{505, 305}, Handle{1, -1}}, {{91, 200}, std::nullopt},   {{300, 309}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(handle_at(r, c.p), c.want);
  }
  for (Handle h : {Handle{0, 0}, Handle{-1, 0}, Handle{1, 1}, Handle{0, -1}})
    EXPECT_EQ(handle_at(r, handle_point(r, h)), h);
}

TEST(RegionDrag, AMoveNearTheCentreSnapsToItUnlessSnappingIsOff) {
  const Rect r{100, 100, 400, 200};
  // The centre lands 7 points left of the middle: it snaps onto it, and a guide shows there.
  Dragged d = drag(r, {}, 193, 0, VIEW, true);
  EXPECT_EQ(d.rect.x + d.rect.w / 2, 500);
  EXPECT_EQ(d.guide_x, 500);
  // Held Command: no snap.
  d = drag(r, {}, 193, 0, VIEW, false);
  EXPECT_EQ(d.rect.x + d.rect.w / 2, 493);
  EXPECT_FALSE(d.guide_x);
  // Left 203, centre 403, right 603: none within 10 points of a guide (250, 333, 500, 667).
  d = drag(r, {}, 103, 0, VIEW, true);
  EXPECT_EQ(d.rect.x, 203);
  EXPECT_FALSE(d.guide_x);
  // The bottom edge snaps to the bottom of the view before the centre is considered.
  d = drag(r, {}, 0, 495, VIEW, true);
  EXPECT_EQ(d.rect.y + d.rect.h, 800);
  EXPECT_EQ(d.guide_y, 800);
  // A move never leaves the view.
  d = drag(r, {}, -900, 2000, VIEW, false);
  EXPECT_EQ(d.rect, (Rect{0, 600, 400, 200}));
}

TEST(RegionDrag, ResizesKeepTheirMinimumAndASideEdgeKeepsTheCentre) {
  const Rect r{100, 100, 400, 200};
  // A corner dragged far inwards stops at 120 × 72, its opposite corner staying.
  Dragged d = drag(r, {1, -1}, -1000, -1000, VIEW, true);
  EXPECT_EQ(d.rect, (Rect{100, 100, 120, 72}));
  d = drag(r, {-1, 1}, 1000, 1000, VIEW, true);
  EXPECT_EQ(d.rect, (Rect{380, 228, 120, 72}));
  // A top-left corner outwards, clamped to the view.
  d = drag(r, {-1, 1}, -500, -50, VIEW, true);
  EXPECT_EQ(d.rect, (Rect{0, 50, 500, 250}));
  // The right edge outwards by 50: both sides move, the centre stays at 300.
  d = drag(r, {1, 0}, 50, 30, VIEW, true);
  EXPECT_EQ(d.rect, (Rect{50, 100, 500, 200}));
  // The left edge inwards past the minimum.
  d = drag(r, {-1, 0}, 300, 0, VIEW, true);
  EXPECT_EQ(d.rect, (Rect{240, 100, 120, 200}));
}

TEST(RegionDrag, LiveValuesAreThousandthsAndAMoveSendsNoSize) {
  const Rect r{250, 200, 500, 400};
  EXPECT_EQ(live_values(r, VIEW, false), (Live{-1, -1, 500, 500}));
  EXPECT_EQ(live_values(r, VIEW, true), (Live{500, 500, 500, 500}));
  EXPECT_EQ(live_values(Rect{0, 0, 333, 1}, VIEW, true), (Live{333, 1, 167, 1}));
  EXPECT_EQ(live_values(r, Size{}, true), Live{});  // no screen: nothing to send
}

}  // namespace
}  // namespace mirvex::lib::region
