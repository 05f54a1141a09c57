// Window images scaled on the capture thread: area averaging down, repetition up.
#include "sys/x11/scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvex::sys::x11 {
namespace {

TEST(X11Scale, HalvingAveragesEachBlockOfFourPixels) {
  // 4×2, opaque (depth 24: the top byte is garbage and must not leak into alpha).
  const std::vector<uint32_t> px = {0x12FF0000, 0x3400FF00, 0x00000000, 0x00FFFFFF,
                                    0x560000FF, 0x78000000, 0x00000000, 0x00FFFFFF};
  const Image img = scale_pixels(4, 2, px.data(), true, 2, 1);
  ASSERT_EQ(img.width, 2);
  ASSERT_EQ(img.height, 1);
  // (255+0+0+0)/4 = 63.75 → 64 per channel; black and white average to black-and-white's mean.
  EXPECT_EQ(img.argb[0], 0xFF404040u);
  EXPECT_EQ(img.argb[1], 0xFF808080u);
}

TEST(X11Scale, ThinLinesSurviveAsAGreyInsteadOfVanishing) {
  // A one-pixel white row in 8 black ones: a nearest pick at 1/8 would drop it or keep it whole.
  std::vector<uint32_t> px(8 * 8, 0xFF000000u);
  for (int x = 0; x < 8; ++x) px[3 * 8 + x] = 0xFFFFFFFFu;
  const Image img = scale_pixels(8, 8, px.data(), false, 1, 1);
  EXPECT_EQ(img.argb[0], 0xFF202020u);  // 255/8 rounded
}

TEST(X11Scale, TranslucentSourcesKeepTheirPremultipliedAlpha) {
  const std::vector<uint32_t> px = {0x80800000u, 0x00000000u};
  EXPECT_EQ(scale_pixels(2, 1, px.data(), false, 1, 1).argb[0], 0x40400000u);
}

TEST(X11Scale, EnlargingRepeatsAndZeroKeepsTheSize) {
  const std::vector<uint32_t> px = {0xFF0000FFu, 0xFFFF0000u};
  const Image up = scale_pixels(2, 1, px.data(), false, 4, 2);
  EXPECT_EQ(up.argb, (std::vector<uint32_t>{0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF,
                                            0xFFFF0000, 0xFFFF0000}));
  const Image same = scale_pixels(2, 1, px.data(), false, 0, 0);
  EXPECT_EQ(same.argb, px);
  EXPECT_EQ(scale_pixels(0, 5, px.data(), false, 3, 3).argb.size(), 0u) << "no source: no image";
}

TEST(X11Scale, AwkwardRatiosCoverEverySourcePixelOnce) {
  // 7 → 3 columns: spans [0,2) [2,4) [4,7); a ramp shows which pixels each mean took.
  std::vector<uint32_t> px;
  for (uint32_t v : {0u, 10u, 20u, 30u, 40u, 50u, 60u}) px.push_back(0xFF000000u | v);
  const Image img = scale_pixels(7, 1, px.data(), false, 3, 1);
  EXPECT_EQ(img.argb, (std::vector<uint32_t>{0xFF000005u, 0xFF000019u, 0xFF000032u}));
}

TEST(X11Scale, AHugeBoxStillAveragesCorrectly) {
  // 8192×4096 to 1×1: more pixels per box than one 32-bit half can sum.
  std::vector<uint32_t> px(size_t(8192) * 4096, 0xFF804020u);
  const Image img = scale_pixels(8192, 4096, px.data(), false, 1, 1);
  EXPECT_EQ(img.argb, std::vector<uint32_t>{0xFF804020u});
}

}  // namespace
}  // namespace mirvex::sys::x11
