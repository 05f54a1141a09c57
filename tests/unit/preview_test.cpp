// The large preview on Qt's off-screen platform with the virtual main queue: slots switching
// (and not switching), blanking, the lift on commit, covers, and that none of its windows
// takes input.
#include "app/preview.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "sys/sim/harness.h"

namespace mirvex {
namespace {

using namespace std::chrono_literals;
using sys::sim::harness;

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness();
    settings.borderWidth = 6;
    settings.previewCoverPct = 100;
    platform.reduce_motion = [this] { return reduce_motion; };
    platform.compositing = [this] { return compositing; };
    platform.screens = [] {
      return std::vector<sys::Screen>{{1, {0, 0, 1440, 900}, {0, 0, 1440, 875}, 1},
                                      {2, {1440, 100, 800, 600}, {1440, 100, 800, 600}, 1}};
    };
    platform.request_desktop = [this](uint32_t display, double, std::function<void(QImage)> done) {
      desktops.emplace_back(display, std::move(done));
    };
    preview.set_platform(platform);
    preview.set_desktop_allowed(true);
  }

  QImage image(QColor c) {
    QImage img(40, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
  }
  void advance(std::chrono::milliseconds ms) { harness().queue.advance(ms); }
  PreviewWindow& front() { return preview.slot(preview.front()); }

  bool reduce_motion = true, compositing = true;
  Settings settings = Settings::defaults();
  Preview::Platform platform;
  Preview preview;
  std::vector<std::pair<uint32_t, std::function<void(QImage)>>> desktops;
};

TEST_F(PreviewTest, ShowsTheImageAtTheWindowsPlaceFramedByTheOutline) {
  preview.show(image(Qt::red), 101, {100, 50, 400, 300}, settings);
  EXPECT_EQ(preview.showing(), std::optional<Wid>(101));
  EXPECT_TRUE(front().isVisible());
  EXPECT_EQ(front().geometry(), QRect(94, 44, 412, 312)) << "the frame grown by the border width";
  EXPECT_DOUBLE_EQ(front().windowOpacity(), 1.0);
  EXPECT_DOUBLE_EQ(front().image_alpha, settings.previewOpacityPct / 100.0);
  EXPECT_EQ(front().outline, QColor::fromRgbF(0xA5 / 255.0f, 0xAD / 255.0f, 0xFD / 255.0f, 1.0f));
  EXPECT_DOUBLE_EQ(front().radius, 10) << "no radius from the window server";
}

TEST_F(PreviewTest, TheSameWindowTwiceKeepsItsSlotAndAnotherCrossFades) {
  preview.show(image(Qt::red), 101, {100, 50, 400, 300}, settings);
  const size_t slot = preview.front();
  const uint64_t generation = preview.generation();
  preview.show(image(Qt::blue), 101, {100, 50, 400, 300}, settings);
  EXPECT_EQ(preview.front(), slot);
  EXPECT_EQ(preview.generation(), generation);
  EXPECT_EQ(front().image.pixelColor(0, 0), QColor(Qt::blue)) << "the newer image, in place";

  preview.show(image(Qt::green), 102, {600, 50, 300, 200}, settings);
  EXPECT_NE(preview.front(), slot);
  EXPECT_EQ(preview.generation(), generation + 1);
  EXPECT_TRUE(front().isVisible());
  EXPECT_FALSE(preview.slot(slot).isVisible()) << "the old slot faded out (at once with reduce motion)";
}

TEST_F(PreviewTest, BlankThenShowWithinTheDelayLeavesTheNewImage) {
  preview.show(image(Qt::red), 101, {100, 50, 400, 300}, settings);
  preview.blank();
  EXPECT_FALSE(preview.shown());
  advance(100ms);
  preview.show(image(Qt::blue), 102, {100, 50, 400, 300}, settings);
  advance(PREVIEW_BLANK_DELAY);
  EXPECT_TRUE(front().isVisible());
  EXPECT_DOUBLE_EQ(front().windowOpacity(), 1.0);
  EXPECT_EQ(preview.showing(), std::optional<Wid>(102));

  preview.blank();
  advance(PREVIEW_BLANK_DELAY);
  EXPECT_FALSE(front().isVisible()) << "a blank that stays fades the image out";
}

TEST_F(PreviewTest, CoversEveryScreenWithItsDesktopOncePerShowing) {
  preview.show(image(Qt::red), 101, {100, 50, 400, 300}, settings);
  ASSERT_EQ(preview.covers().size(), 2u);
  EXPECT_EQ(preview.covers()[1]->geometry(), QRect(1440, 200, 800, 600)) << "bottom-left screen space flipped";
  EXPECT_NEAR(preview.covers()[0]->windowOpacity(), 0.99, 1 / 255.0) << "kept in 8 bits";
  ASSERT_EQ(desktops.size(), 2u);
  EXPECT_EQ(desktops[1].first, 2u);
  desktops[0].second(image(Qt::darkGreen));
  EXPECT_EQ(preview.covers()[0]->image.pixelColor(0, 0), QColor(Qt::darkGreen));
  preview.show(image(Qt::blue), 102, {100, 50, 400, 300}, settings);
  EXPECT_EQ(desktops.size(), 2u) << "already covering";
  // A desktop arriving after the preview moved on belongs to an older showing.
  desktops[1].second(image(Qt::yellow));
  EXPECT_TRUE(preview.covers()[1]->image.isNull());
}

TEST_F(PreviewTest, ACoverOfZeroPercentIsTransparentOrAbsentWithoutCompositing) {
  settings.previewCoverPct = 0;
  preview.show(image(Qt::red), 101, {100, 50, 400, 300}, settings);
  ASSERT_EQ(preview.covers().size(), 2u);
  EXPECT_TRUE(preview.covers()[0]->isVisible());
  EXPECT_DOUBLE_EQ(preview.covers()[0]->windowOpacity(), 0.0);
  preview.hide();
  compositing = false;  // an opacity the server does not draw would show an opaque cover
  preview.show(image(Qt::red), 101, {100, 50, 400, 300}, settings);
  EXPECT_FALSE(preview.covers()[0]->isVisible());
}

TEST_F(PreviewTest, ReleaseLiftsAfterTheLandingOrItsDelay) {
  reduce_motion = false;
  preview.show(image(Qt::red), 101, {100, 50, 400, 300}, settings);
  preview.release();
  EXPECT_TRUE(preview.lifting());
  EXPECT_FALSE(preview.shown());
  preview.landed();  // lifts now
  EXPECT_FALSE(preview.lifting());
  advance(PREVIEW_ORDER_OUT);
  EXPECT_FALSE(front().isVisible());
  EXPECT_FALSE(preview.covers()[0]->isVisible());

  // Without a landing the lift comes 400 ms after the release; a new showing cancels it.
  preview.show(image(Qt::red), 101, {100, 50, 400, 300}, settings);
  preview.release();
  preview.show(image(Qt::blue), 102, {100, 50, 400, 300}, settings);
  advance(PREVIEW_LIFT_DELAY + PREVIEW_ORDER_OUT);
  EXPECT_TRUE(front().isVisible());
  EXPECT_EQ(preview.showing(), std::optional<Wid>(102));
}

TEST_F(PreviewTest, WithReduceMotionReleaseRemovesItAtOnce) {
  preview.show(image(Qt::red), 101, {100, 50, 400, 300}, settings);
  preview.release();
  EXPECT_FALSE(front().isVisible()) << "nothing would lift it later";
  EXPECT_FALSE(preview.covers()[0]->isVisible());
  EXPECT_FALSE(preview.lifting());
}

TEST_F(PreviewTest, NoWindowTakesInputOrFocus) {
  preview.show(image(Qt::red), 101, {100, 50, 400, 300}, settings);
  for (QWidget* w : {static_cast<QWidget*>(&preview.slot(0)), static_cast<QWidget*>(&preview.slot(1)),
                     static_cast<QWidget*>(preview.covers()[0].get())}) {
    EXPECT_TRUE(w->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
  }
  EXPECT_FALSE(QApplication::focusWidget());
}

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
