// Window images on the simulated desktop with virtual time: the capture side (sizes, kept
// content, failures) and the schedule around it (throttle, neighbours, previews, the
// background tick, the cached permission, eviction). The sim's captures are solid images of
// the asked size, journalled as (window, width, height).
#include <QApplication>
#include <chrono>
#include <tuple>

#include "app/capture.h"
#include "app/panel.h"
#include "app/preview.h"
#include "app/summon.h"
#include "app/thumbs.h"
#include "spine_fixture.h"

namespace mirvex::testing_spine {
namespace {

using namespace std::chrono_literals;
using Shot = std::tuple<Wid, int, int>;

TEST(CaptureSize, ScalesIntoTheBoxButNeverBeyondTwice) {
  struct Case {
    Rect frame;
    double w, h;
    std::optional<QSize> want;
  } cases[] = {
      {{0, 0, 1000, 800}, 440, 330, QSize(413, 330)},  // height-bound
      {{0, 0, 100, 80}, 480, 360, QSize(200, 160)},    // the factor stops at 2
      {{0, 0, 800, 600}, 800, 600, QSize(800, 600)},   // the window's own size
      {{0, 0, 4000, 10}, 480, 360, QSize(480, 1)},     // a side never drops below 1
      {{0, 0, 0.5, 300}, 480, 360, std::nullopt},      // smaller than a point: skipped
  };
  for (const Case& c : cases) EXPECT_EQ(capture::capture_size(c.frame, c.w, c.h), c.want) << c.frame.w;
}

TEST(ItemCaptureWidth, TwiceThePointsAtMost480AndNoMoreThanTheScreensNeed) {
  struct Case {
    double x, density, want;
  } cases[] = {
      {220, 2, 440},    // a screen of two pixels per point: twice the points
      {300, 2, 480},    // capped at 480
      {220, 1, 220},    // one pixel per point: the item's own size
      {220, 1.5, 330},  // fractional scaling
      {160, 3, 320},    // never more than twice the points
      {360, 0, 360},    // no density known: one pixel per point
  };
  for (const Case& c : cases) EXPECT_EQ(item_capture_width(c.x, c.density), c.want) << c.x << " at " << c.density;
}

TEST(CaptureImage, WrapsThePortImageWithoutCopyingAndRefusesMalformedOnes) {
  sys::Image img{2, 1, {0xFF112233u, 0x80000000u}};
  const QImage q = capture::to_qimage(img);
  ASSERT_EQ(q.size(), QSize(2, 1));
  EXPECT_EQ(q.pixel(0, 0), 0xFF112233u);
  EXPECT_TRUE(capture::to_qimage(sys::Image{3, 3, {1, 2}}).isNull()) << "fewer pixels than the size says";
  EXPECT_TRUE(capture::to_qimage(sys::Image{0, 0, {}}).isNull());
}

class ThumbsTest : public SpineTest {
 protected:
  // Five windows of two applications, most recent first 101..105; permission as given.
  State& five(bool allowed = true) {
    std::vector<sys::sim::Window> ws;
    for (Wid w = 101; w <= 105; ++w) ws.push_back(window(w, w % 2 ? 10 : 20, {50.0 * w - 5000, 100, 800, 600}));
    sys::sim::Desktop d = desktop({app(10, "Alpha"), app(20, "Beta")}, ws, 10);
    d.capture_allowed = allowed;
    State& s = use(std::move(d));
    s.thumbs = std::make_shared<Thumbs>();
    s.capture = capture::Capture::make();
    s.settings.delayMs = 0;
    s.hooks.evict = evict;
    snapshot(s);
    for (Wid w = 105; w >= 101; --w) s.model.apply(ev::Focused{w});
    sim.clear_journal();
    return s;
  }

  void input(const Input& i) {
    with_state([&](State& s) { on_input(s, i, std::chrono::steady_clock::now()); });
    harness().queue.run_due();  // capture results cross to the main queue
  }

  std::vector<Shot> shots() const { return sim.journal().captures; }
  void forget_shots() { sim.clear_journal(); }
};

TEST_F(ThumbsTest, ThumbnailsSummonCapturesEveryListedWindowAtTheItemSize) {
  State& s = five();
  s.settings.style = Style::Thumbnails;
  input(in::Hotkey{});
  ASSERT_TRUE(s.summon.look);
  // Five entries in the automatic size: the large class, x = 300; on the tests' screens of one
  // pixel per point w = min(600, 480, 300) and h = 0.75 w.
  EXPECT_EQ(shots(),
            (std::vector<Shot>{{101, 300, 225}, {102, 300, 225}, {103, 300, 225}, {104, 300, 225}, {105, 300, 225}}));
  EXPECT_EQ(s.thumbs->items.size(), 5u);
  EXPECT_EQ(item_image(s, 103).size(), QSize(300, 225));
}

TEST_F(ThumbsTest, AnUnchangedWindowKeepsItsImageAndAChangedOneIsReplaced) {
  State& s = five();
  s.settings.style = Style::Thumbnails;
  input(in::Hotkey{});
  input(in::Key{in::Key::ESCAPE});
  const qint64 odd = item_image(s, 101).cacheKey(), even = item_image(s, 102).cacheKey();
  sys::sim::Desktop d = sim.desktop();
  for (sys::sim::App& a : d.apps)
    if (a.pid == 20) a.icon = 0xFF00AA00u;  // the even windows now capture in another colour
  sim.reset(d);
  advance(3s);
  input(in::Hotkey{});
  ASSERT_EQ(shots().size(), 10u) << "every window asked for again";
  EXPECT_EQ(item_image(s, 101).cacheKey(), odd) << "same pixels: the image the panel knows stays";
  EXPECT_NE(item_image(s, 102).cacheKey(), even);
  EXPECT_EQ(item_image(s, 102).pixel(0, 0), 0xFF00AA00u);
}

TEST_F(ThumbsTest, MovingBackAndForthWithinTwoSecondsCapturesEachWindowOnce) {
  State& s = five();
  s.settings.style = Style::Titles;
  s.settings.previewBeside = true;  // item images of the selection only
  input(in::Hotkey{});              // selects 102
  input(in::Step{});                // 103
  advance(500ms);
  input(in::Step{true});  // back to 102
  input(in::Step{});      // 103 again
  std::vector<Wid> wids;
  for (auto [wid, w, h] : shots()) wids.push_back(wid);
  EXPECT_EQ(wids, (std::vector<Wid>{102, 103}));
  advance(2s);
  input(in::Step{true});  // 102, more than 2 s later: asked again
  ASSERT_EQ(shots().size(), 3u);
  EXPECT_EQ(std::get<0>(shots().back()), 102u);
}

TEST_F(ThumbsTest, PreviewsTakeTheSelectionAndItsNeighboursAtTheirOwnSize) {
  State& s = five();
  s.settings.preview = true;
  s.settings.style = Style::AppIcons;  // no item images: only previews
  input(in::Hotkey{});                 // selects index 1 (102)
  advance(3s);                         // past the throttle of the summon's own requests
  forget_shots();
  with_state([](State& st) {
    st.summon.selected = 0;
    request_captures(st, false);
  });
  harness().queue.run_due();
  EXPECT_EQ(shots(), (std::vector<Shot>{{101, 800, 600}, {102, 800, 600}, {105, 800, 600}}))
      << "index 0 of 5: entries 0, 1 and 4";
  EXPECT_EQ(s.thumbs->previews.size(), 4u) << "the summon's three and 105";
  EXPECT_EQ(preview_image(s, 105).size(), QSize(800, 600));
}

TEST_F(ThumbsTest, OneEntryWithPreviewOnCapturesNoPreview) {
  State& s = use([] {
    sys::sim::Desktop d = desktop({app(10, "Alpha")}, {window(101, 10)}, 10);
    d.capture_allowed = true;
    return d;
  }());
  s.thumbs = std::make_shared<Thumbs>();
  s.capture = capture::Capture::make();
  s.settings.delayMs = 0;
  s.settings.preview = true;
  sim.clear_journal();
  input(in::Hotkey{});
  ASSERT_TRUE(s.session_active());
  EXPECT_TRUE(shots().empty());
}

TEST_F(ThumbsTest, DeniedPermissionRequestsNothingAndIsAskedOnce) {
  State& s = five(false);
  s.settings.style = Style::Thumbnails;
  s.settings.backgroundCapture = true;
  input(in::Hotkey{});
  EXPECT_TRUE(shots().empty());
  EXPECT_EQ(s.screen_recording, std::optional<bool>(false));
  input(in::Key{in::Key::ESCAPE});
  // Granted later: the answer stays cached for the process's life.
  sys::sim::Desktop d = sim.desktop();
  d.capture_allowed = true;
  sim.reset(d);
  advance(3s);
  input(in::Hotkey{});
  EXPECT_TRUE(shots().empty());
  EXPECT_FALSE(wants_background(s));
}

TEST_F(ThumbsTest, FailedCaptureKeepsTheLastImageAndIsLogged) {
  State& s = five();
  s.settings.style = Style::Thumbnails;
  input(in::Hotkey{});
  const QImage before = item_image(s, 104);
  ASSERT_FALSE(before.isNull());
  input(in::Key{in::Key::ESCAPE});
  // The window stops being capturable (as an unmapped X window does) while the model keeps it.
  sys::sim::Desktop d = sim.desktop();
  std::erase_if(d.windows, [](const sys::sim::Window& w) { return w.wid == 104; });
  sim.reset(d);
  advance(3s);
  with_state([](State& st) {
    st.summon.look = look(st.settings, 0, st.summon.rows.size());
    entry::Window w;
    w.wid = 104;
    w.pid = 20;
    st.summon.rows = {w};
    st.summon.selected = 0;
    request_captures(st, false);
  });
  harness().queue.run_due();
  EXPECT_EQ(lines("capture: window 104 failed: error -3815").size(), 1u);
  EXPECT_EQ(item_image(s, 104).cacheKey(), before.cacheKey());
}

TEST_F(ThumbsTest, WindowsClosedBeforeTheContentArrivesAreSkippedSilently) {
  five();
  auto cap = capture::Capture::make();
  int delivered = 0;
  cap->capture_windows({{440, 999, 330}, {440, 101, 330}}, [&](Wid wid, QImage) { delivered += wid == 101; });
  harness().queue.run_due();
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(shots(), (std::vector<Shot>{{101, 440, 330}}));
  EXPECT_EQ(count("capture:"), 0u);
  EXPECT_TRUE(cap->has_content());
  cap->drop_content();
  EXPECT_FALSE(cap->has_content());
}

TEST_F(ThumbsTest, AFailedWindowListCapturesNothingAndSaysWhy) {
  five(false);
  auto cap = capture::Capture::make();
  int delivered = 0;
  cap->capture_windows({{440, 101, 330}}, [&](Wid, QImage) { ++delivered; });
  harness().queue.run_due();
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(lines("capture: window list failed: The user declined").size(), 1u);
  EXPECT_FALSE(cap->has_content()) << "the next batch asks again";
}

TEST_F(ThumbsTest, BackgroundTickRunsWhileTheUserIsActiveAndStopsAfterFiveIdleSeconds) {
  State& s = five();
  s.settings.style = Style::Thumbnails;
  s.settings.backgroundCapture = true;
  s.hooks.wants_background = wants_background;
  s.hooks.capture_pass = background_tick;
  with_state(start_background_capture);
  ASSERT_TRUE(s.background_capture_started);
  advance(1s);
  sim.note_input();
  advance(4s);  // the first tick, 4 s after the input
  EXPECT_EQ(shots().size(), 5u);
  EXPECT_TRUE(s.background_capture_started);
  advance(5s);  // 9 s idle: stops
  EXPECT_EQ(shots().size(), 5u);
  EXPECT_FALSE(s.background_capture_started);
  advance(20s);
  EXPECT_EQ(shots().size(), 5u) << "stopped for good until the next trigger";

  sim.note_input();
  with_state(start_background_capture);  // e.g. a session ended
  advance(5s);
  EXPECT_EQ(shots().size(), 5u) << "exactly 5 s idle is no longer active";
  EXPECT_FALSE(s.background_capture_started);
}

TEST_F(ThumbsTest, BackgroundTickNeverCapturesDuringASession) {
  State& s = five();
  s.settings.style = Style::Thumbnails;
  s.settings.backgroundCapture = true;
  s.hooks.wants_background = wants_background;
  s.hooks.capture_pass = background_tick;
  with_state(start_background_capture);
  input(in::Hotkey{});  // the session stays open
  forget_shots();
  advance(1s);
  for (int i = 0; i < 3; ++i) {  // input 4 s before each tick
    sim.note_input();
    advance(5s);
  }
  EXPECT_TRUE(s.session_active());
  EXPECT_TRUE(shots().empty());
  EXPECT_TRUE(s.background_capture_started) << "the tick keeps going while the user is active";
}

TEST_F(ThumbsTest, EvictionForgetsGoneWindowsAndLateImagesOfThemAreDropped) {
  State& s = five();
  s.settings.style = Style::Thumbnails;
  input(in::Hotkey{});
  ASSERT_EQ(s.thumbs->items.count(105), 1u);
  input(in::Key{in::Key::ESCAPE});
  sim.destroy_window(105);
  advance(10ms);
  with_state([](State& st) { snapshot(st); });
  input(in::Refresh{});  // any input evicts
  EXPECT_EQ(s.thumbs->items.count(105), 0u);
  EXPECT_EQ(s.thumbs->requested.count({105, ImageKind::Item}), 0u);
  with_state([](State& st) { on_thumb(st, 105, QImage(4, 3, QImage::Format_ARGB32_Premultiplied)); });
  EXPECT_EQ(s.thumbs->items.count(105), 0u);
}

TEST_F(ThumbsTest, PreviewsArriveOnlyDuringASessionAndGoWithIt) {
  State& s = five();
  s.settings.preview = true;
  with_state([](State& st) { on_shot(st, 101, QImage(8, 6, QImage::Format_ARGB32_Premultiplied)); });
  EXPECT_TRUE(s.thumbs->previews.empty()) << "no session: dropped";
  input(in::Hotkey{});
  EXPECT_FALSE(s.thumbs->previews.empty());
  input(in::Key{in::Key::ESCAPE});
  EXPECT_TRUE(s.thumbs->previews.empty());
}

TEST_F(ThumbsTest, ThePreviewFollowsTheSelectionWithTheFreshestImage) {
  State& s = five();
  s.settings.style = Style::Thumbnails;
  s.settings.preview = true;
  s.panel = std::make_shared<Panel>();
  s.preview = std::make_shared<Preview>();
  connect_preview(*s.preview, s.capture, s.panel);
  input(in::Hotkey{});  // selects 102
  ASSERT_TRUE(s.panel->shown());
  ASSERT_EQ(s.preview->showing(), std::optional<Wid>(102));
  const PreviewWindow& slot = s.preview->slot(s.preview->front());
  const Rect b = s.model.windows.at(102).info.bounds;
  EXPECT_EQ(slot.geometry(), QRectF(b.x - 6, b.y - 6, b.w + 12, b.h + 12).toAlignedRect());
  EXPECT_EQ(slot.image.size(), QSize(800, 600)) << "the full-size capture, not the item image";
  const size_t before = s.preview->front();
  input(in::Step{});
  EXPECT_EQ(s.preview->showing(), std::optional<Wid>(103));
  EXPECT_NE(s.preview->front(), before) << "a new window cross-fades into the other slot";
  input(in::Key{in::Key::ESCAPE});
  EXPECT_FALSE(s.preview->shown());
}

TEST(ItemWidth, FollowsTheStyleSizeClassAndScale) {
  Look l;
  l.style = Style::Thumbnails;
  for (auto [cls, scale, want] : {std::tuple{0, 1.0, 160.0}, {1, 1.0, 220.0}, {2, 1.3, 390.0}, {0, 0.75, 120.0}}) {
    l.sizeClass = uint8_t(cls);
    l.scale = scale;
    EXPECT_EQ(item_width(l), want) << cls << " " << scale;
  }
  l.style = Style::Titles;
  EXPECT_EQ(item_width(l), 0);
  l.previewBeside = true;
  EXPECT_EQ(item_width(l), 360);
  l.style = Style::AppIcons;
  EXPECT_EQ(item_width(l), 0);
}

}  // namespace
}  // namespace mirvex::testing_spine

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
