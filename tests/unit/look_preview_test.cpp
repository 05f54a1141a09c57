// The live look preview on the simulated desktop: which look the preview panel shows for the
// settings window's codes, when it goes again, the look editor's live layout, and the panel
// views made for the settings library. The panel is real (Qt's off-screen platform); time is
// virtual.
#include "app/look_preview.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <memory>

#include "app/app.h"
#include "app/panel.h"
#include "core/prefs.h"
#include "spine_fixture.h"

namespace mirvex::testing_spine {
namespace {

using namespace std::chrono_literals;

class LookPreviewTest : public SpineTest {
 protected:
  // Three applications with a window each; the second shortcut shows thumbnails of its own.
  State& three_apps() {
    State& s = use(desktop({app(10, "Alpha"), app(20, "Beta"), app(30, "Gamma")},
                           {window(101, 10), window(201, 20, {600, 100, 400, 300}), window(301, 30)}, 10));
    s.panel = std::make_shared<Panel>();
    s.hooks.demo = look_preview::demo;
    s.hooks.panel_hide = [&s] { s.panel->hide(); };
    s.settings.shortcuts[1].style = static_cast<uint8_t>(Style::Thumbnails);
    s.settings.shortcuts[1].apps = Shortcut::APPS_ALL;
    prefs::save(s.defaults, s.settings);  // what settings_changed reads back
    return s;
  }
  static Rect screen() {
    const QRect g = QGuiApplication::primaryScreen()->availableGeometry();
    return Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())};
  }
  const Rect& frame() const { return S->panel->frames().window; }
  // The live layout as the settings library calls it.
  void live(int32_t w, int32_t h, int32_t x, int32_t y) { look_preview::live_layout(w, h, x, y); }
};

TEST_F(LookPreviewTest, TheEditorsCodesChooseTheLookAndClosingHidesIt) {
  State& s = three_apps();
  // The look editor edits the second shortcut: its own style shows.
  settings_changed(1);
  ASSERT_TRUE(s.panel->shown());
  EXPECT_EQ(s.panel->frames().style, Style::Thumbnails);
  EXPECT_EQ(s.panel->selected(), 1u);
  EXPECT_EQ(s.panel->rows().size(), 3u);
  // It moves to the shared look: the shared style, the slot's own left out.
  settings_changed(-1);
  ASSERT_TRUE(s.panel->shown());
  EXPECT_EQ(s.panel->frames().style, Style::Titles);
  EXPECT_TRUE(s.settings_window_shown);
  EXPECT_EQ(s.settings_preview_code, std::nullopt);
  // Still open, the preview stays however long it takes.
  advance(5s);
  EXPECT_TRUE(s.panel->shown());
  // The editor closes: the preview goes.
  settings_changed(-2);
  EXPECT_FALSE(s.panel->shown());
  EXPECT_FALSE(s.settings_window_shown);
}

TEST_F(LookPreviewTest, AChangeWithTheSettingsClosedShowsThePreviewBriefly) {
  State& s = three_apps();
  look_preview::demo(s);
  ASSERT_TRUE(s.panel->shown());
  advance(1000ms);
  look_preview::demo(s);  // a second change restarts the wait
  advance(1000ms);
  EXPECT_TRUE(s.panel->shown());
  advance(600ms);
  EXPECT_FALSE(s.panel->shown());
}

TEST_F(LookPreviewTest, NoRowsShowNothingAndScheduleNothing) {
  State& s = use(desktop({app(10, "Alpha")}, {}, 10));
  s.panel = std::make_shared<Panel>();
  int hides = 0;
  s.hooks.panel_hide = [&hides] { ++hides; };
  look_preview::demo(s);
  advance(2s);
  EXPECT_FALSE(s.panel->shown());
  EXPECT_EQ(hides, 0);
}

TEST_F(LookPreviewTest, LiveLayoutMovesAndSizesThePanelWithoutChangingTheSettings) {
  State& s = three_apps();
  settings_changed(-1);
  ASSERT_TRUE(s.panel->shown());
  const Settings before = s.settings;
  const Rect scr = screen();
  const Rect automatic = frame();
  auto centre_x = [&] { return (frame().x + frame().w / 2 - scr.x) / scr.w * 1000; };
  auto centre_y = [&] { return (frame().y + frame().h / 2 - scr.y) / scr.h * 1000; };

  struct Case {
    const char* what;
    int32_t w, h, x, y;
    double cx, cy;        // expected centre, thousandths (±2)
    double max_w, max_h;  // the frame the panel must fit in, thousandths; 0: automatic size
  };
  const Case cases[] = {
      {"a pure move", -1, -1, 300, 600, 300, 600, 0, 0},
      {"a resize alone keeps the stored place", 600, 200, -1, -1, 500, 500, 600, 200},
      {"a resize with a move", 500, 300, 500, 400, 500, 400, 500, 300},
      {"a zero width moves only", 0, 300, 450, 500, 450, 500, 0, 0},
      {"values above 1000 count as 1000", 4000, 9000, 4000, 9000, 1000, 1000, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    live(c.w, c.h, c.x, c.y);
    ASSERT_TRUE(s.panel->shown());
    if (c.cx < 1000) {
      EXPECT_NEAR(centre_x(), c.cx, 2);
      EXPECT_NEAR(centre_y(), c.cy, 2);
    } else {  // pushed against the bottom-right corner, clamped inside the screen
      EXPECT_NEAR(frame().x + frame().w, scr.x + scr.w, 1);
      EXPECT_NEAR(frame().y + frame().h, scr.y + scr.h, 1);
    }
    if (c.max_w > 0) {
      EXPECT_LE(frame().w, std::round(scr.w * c.max_w / 1000));
      EXPECT_LE(frame().h, std::round(scr.h * c.max_h / 1000));
    } else {
      EXPECT_EQ(frame().w, automatic.w);
      EXPECT_EQ(frame().h, automatic.h);
    }
  }
  // The second case really changed the size (the rows fit a 600 × 200 frame by shrinking).
  live(600, 100, 500, 500);
  EXPECT_LT(frame().h, automatic.h);
  EXPECT_EQ(s.settings, before);
}

TEST_F(LookPreviewTest, LiveLayoutOnlyWhileTheSettingsShowAPreviewAndNoSummonIsOpen) {
  State& s = three_apps();
  look_preview::demo(s);  // shown after a change, the settings window closed
  const Rect was = frame();
  live(-1, -1, 100, 100);
  EXPECT_EQ(frame(), was);
  settings_changed(-1);
  s.panel->hide();
  live(-1, -1, 100, 100);
  EXPECT_FALSE(s.panel->shown());
}

TEST_F(LookPreviewTest, PreviewViewsDrawTheAskedStyleOrTheAppStrip) {
  State& s = three_apps();
  s.settings.shortcuts[0].style = static_cast<uint8_t>(Style::Titles);  // left out by the preview
  struct Case {
    int32_t code;
    Style style;
  };
  for (const Case c : {Case{0, Style::Titles}, Case{1, Style::AppIcons}, Case{2, Style::Thumbnails},
                       Case{7, Style::Thumbnails}, Case{-1, Style::AppIcons}}) {
    SCOPED_TRACE(c.code);
    std::unique_ptr<QWidget> view(static_cast<QWidget*>(look_preview::preview_provider(c.code)));
    ASSERT_NE(view, nullptr);
    const std::shared_ptr<Panel> panel = s.look_preview.live_panel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->frames().style, c.style);
    EXPECT_EQ(panel->selected(), 1u);
    EXPECT_FALSE(panel->shown());  // drawn into the library's view, never on screen
    if (c.code < 0) {              // one item per application
      ASSERT_EQ(panel->rows().size(), 3u);
      EXPECT_EQ(panel->rows()[0].title, "Alpha");
    }
    // The view draws the panel: something opaque in its middle.
    view->resize(view->sizeHint());
    const QImage drawn = view->grab().toImage();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_GT(qAlpha(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), 0);
  }
  // The settings themselves are untouched, and a newer preview replaces the live panel while
  // an older view keeps its own.
  EXPECT_EQ(s.settings.style, Style::Titles);
  std::unique_ptr<QWidget> first(static_cast<QWidget*>(look_preview::preview_provider(0)));
  const std::weak_ptr<Panel> kept = s.look_preview.live_panel;
  std::unique_ptr<QWidget> second(static_cast<QWidget*>(look_preview::preview_provider(1)));
  EXPECT_FALSE(kept.expired());
  first.reset();
  EXPECT_TRUE(kept.expired());
}

TEST_F(LookPreviewTest, PreviewKeepsTheFirstSixRows) {
  std::vector<sys::sim::Window> windows;
  for (Wid w = 1; w <= 9; ++w) windows.push_back(window(w, 10));
  use(desktop({app(10, "Alpha")}, windows, 10));
  std::unique_ptr<QWidget> view(static_cast<QWidget*>(look_preview::preview_provider(0)));
  EXPECT_EQ(S->look_preview.live_panel->rows().size(), look_preview::PREVIEW_ROWS);
}

}  // namespace
}  // namespace mirvex::testing_spine

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
