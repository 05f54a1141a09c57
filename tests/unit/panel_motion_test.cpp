#include "app/panel_motion.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <functional>

#include "app/panel.h"

#include "tests/unit/event_pump.h"

namespace mirvex {
namespace {

using testing_pump::pump;
using testing_pump::pump_until;

std::vector<PanelItem> items(size_t n) {
  std::vector<PanelItem> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i].row.title = "Window " + std::to_string(i);
    out[i].row.app_name = "App " + std::to_string(i);
    out[i].row.bundle_id = "org.example.app" + std::to_string(i);
    out[i].key = i + 1;
  }
  return out;
}

// The same items with item `gone` closed.
std::vector<PanelItem> without(std::vector<PanelItem> rows, size_t gone) {
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(gone));
  return rows;
}

// Every motion switched on.
Look lively(Style style) {
  Look l;
  l.style = style;
  l.fadeIn = l.staggerIn = l.glide = l.swell = l.nameFade = l.closeSlide = l.fadeOut = true;
  l.extra = std::make_shared<Rect>(Rect{0, 0, 1200, 800});
  return l;
}

QRectF target(const Panel& p) {
  const Rect r = highlight_frame(p.frames(), p.selected());
  return QRectF(r.x, r.y, r.w, r.h);
}

// A whole session: show, glide about with the pointer still, a window closes under the panel,
// search, hide; then a second one.
void session(Panel& panel, Style style) {
  panel.show(items(8), 0, lively(style));
  for (size_t i : {1, 2, 3, 2, 6}) {
    panel.glide_to(i);
    pump(20);
  }
  panel.show(without(items(8), 3), 5, lively(style));
  pump(20);
  panel.set_search("win");
  panel.hide();
  panel.show(items(3), 1, lively(style));
  panel.glide_to(2);
  pump(300);
}

TEST(PanelMotionTest, ReduceMotionRunsNoAnimationAtAll) {
  for (Style style : {Style::Titles, Style::AppIcons, Style::Thumbnails}) {
    Panel panel;
    panel.set_reduce_motion([] { return true; });
    session(panel, style);
    EXPECT_EQ(panel.motion_ticks(), 0u) << int(style);
    EXPECT_EQ(panel.highlight(), target(panel)) << "the highlight jumps";
    EXPECT_EQ(panel.window()->windowOpacity(), 1.0) << "shown at once";
    EXPECT_FALSE(panel.motion_state().appearing()) << "items do not stagger";
    EXPECT_FALSE(panel.motion_state().sliding());
    panel.hide();
    EXPECT_FALSE(panel.window()->isVisible()) << "ordered out at once, no fade";
  }
}

TEST(PanelMotionTest, WithMotionEveryAnimationRunsAndThenRests) {
  for (Style style : {Style::Titles, Style::AppIcons}) {
    Panel panel;
    panel.set_reduce_motion([] { return false; });
    panel.show(items(8), 0, lively(style));
    EXPECT_TRUE(panel.motion_state().appearing());
    EXPECT_EQ(panel.motion_state().item(7).opacity, 0) << "the last item has not begun";
    panel.glide_to(3);
    EXPECT_TRUE(panel.motion_state().gliding());
    EXPECT_NE(panel.highlight(), target(panel)) << "still on its way";
    if (style == Style::AppIcons) {
      EXPECT_TRUE(panel.motion_state().swelling());
      EXPECT_LT(panel.motion_state().scale(3, ICON_SWELL), ICON_SWELL) << "grows after a short delay";
      EXPECT_GT(panel.motion_state().scale(0, 1), 1) << "the old icon shrinks from where it was";
    }
    ASSERT_TRUE(pump_until([&] { return !panel.motion_state().running(); }, 5000));
    EXPECT_GT(panel.motion_ticks(), 10u);
    EXPECT_EQ(panel.highlight(), target(panel)) << "lands exactly";
    const uint64_t at_rest = panel.motion_ticks();
    pump(100);
    EXPECT_EQ(panel.motion_ticks(), at_rest) << "nothing ticks at rest";
  }
}

TEST(PanelMotionTest, ReduceMotionIsAskedAtEachUse) {
  bool reduce = false;
  Panel panel;
  panel.set_reduce_motion([&] { return reduce; });
  panel.show(items(5), 0, lively(Style::Titles));
  EXPECT_TRUE(panel.motion_state().appearing());
  reduce = true;  // switched on while the panel is up
  panel.glide_to(3);
  EXPECT_FALSE(panel.motion_state().gliding());
  EXPECT_EQ(panel.highlight(), target(panel));
  reduce = false;
  panel.glide_to(1);
  EXPECT_TRUE(panel.motion_state().gliding());
}

TEST(PanelMotionTest, ARelayoutLandsTheGlideAndKeepsTheAppearance) {
  Panel panel;
  panel.set_reduce_motion([] { return false; });
  panel.show(items(5), 0, lively(Style::Titles));
  panel.glide_to(4);
  panel.set_badges({{"org.example.app1", "3"}});  // Dock badges arrive after the show
  EXPECT_FALSE(panel.motion_state().gliding());
  EXPECT_EQ(panel.highlight(), target(panel));
  EXPECT_TRUE(panel.motion_state().appearing());
}

TEST(PanelMotionTest, NameCrossFadesOnlyWhenItChanges) {
  Panel panel;
  panel.set_reduce_motion([] { return false; });
  Look l = lively(Style::AppIcons);
  auto rows = items(3);
  rows[2].row.title = rows[1].row.title;  // two windows with one name
  panel.show(std::move(rows), 0, l);
  panel.glide_to(1);
  auto fading = panel.motion_state().fading_name();
  ASSERT_TRUE(fading);
  EXPECT_EQ(fading->text, "Window 0");
  EXPECT_LT(panel.motion_state().name_alpha(), 1);
  ASSERT_TRUE(pump_until([&] { return !panel.motion_state().running(); }, 5000));
  panel.glide_to(2);
  EXPECT_FALSE(panel.motion_state().fading_name()) << "the same name does not fade";
}

// What the panel shows after motion has repainted only what moved, against a whole repaint.
QImage on_screen(const Panel& panel) {
  QWidget* w = panel.window();
  return w->screen()->grabWindow(w->winId()).toImage();
}

TEST(PanelMotionTest, AWindowClosingUnderTheOpenPanelSlidesTheRestAndTheWindowIntoPlace) {
  struct Case {
    Style style;
    bool close_slide, reduce;
  };
  for (const Case c :
       {Case{Style::Titles, true, false}, Case{Style::AppIcons, true, false}, Case{Style::Thumbnails, true, false},
        Case{Style::Titles, false, false}, Case{Style::Thumbnails, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "style " << int(c.style) << " closeSlide " << c.close_slide << " reduce "
                                      << c.reduce);
    Look l = lively(c.style);
    l.staggerIn = l.fadeIn = false;  // at rest from the start
    l.closeSlide = c.close_slide;
    Panel panel;
    panel.set_reduce_motion([&] { return c.reduce; });
    panel.show(items(4), 3, l);
    pump(20);
    const QRect before = panel.window()->geometry();
    const uint64_t ticks = panel.motion_ticks();

    panel.show(without(items(4), 1), 2, l);            // window 2 closed: the rows after it move up
    const QRect started = panel.window()->geometry();  // read before anything else runs
    // A panel laid out for the shorter list from the start: where everything must land.
    Panel fresh;
    fresh.set_reduce_motion([] { return true; });
    fresh.show(without(items(4), 1), 2, l);
    const bool slides = c.close_slide && !c.reduce;
    EXPECT_EQ(panel.motion_state().sliding(), slides);
    ASSERT_NE(before, fresh.window()->geometry());
    if (slides) {
      // (a few microseconds into the slide: a pixel at most)
      const QRect g = started;
      EXPECT_LE((g.topLeft() - before.topLeft()).manhattanLength() + std::abs(g.width() - before.width()) +
                    std::abs(g.height() - before.height()),
                2)
          << "the window starts where it was";
    } else {
      EXPECT_EQ(panel.window()->geometry(), fresh.window()->geometry()) << "in place at once";
    }
    bool between = false;  // seen on its way: neither where it was nor where it goes
    ASSERT_TRUE(pump_until(
        [&] {
          const QRect g = panel.window()->geometry();
          between |= g != before && g != fresh.window()->geometry();
          return !panel.motion_state().running();
        },
        5000));
    EXPECT_EQ(between, slides);
    pump(20);
    if (c.reduce) {
      EXPECT_EQ(panel.motion_ticks(), ticks) << "no animation runs with reduce motion";
    }
    if (slides) {
      EXPECT_GT(panel.motion_ticks(), ticks + 3) << "it took frames to get there";
    }
    EXPECT_EQ(panel.window()->geometry(), fresh.window()->geometry());
    EXPECT_EQ(panel.rows_view()->geometry(), fresh.rows_view()->geometry());
    EXPECT_TRUE(on_screen(panel) == on_screen(fresh)) << "lands on what a fresh panel draws";
  }
}

TEST(PanelMotionTest, RepaintingOnlyWhatMovesLeavesThePictureAWholeRepaintGives) {
  for (Style style : {Style::Titles, Style::AppIcons, Style::Thumbnails}) {
    bool reduce = true;  // shown at once: no appearance, which repaints everything
    Panel panel;
    panel.set_reduce_motion([&] { return reduce; });
    panel.show(items(8), 0, lively(style));
    pump(20);
    reduce = false;
    RowsView* view = panel.rows_view();
    struct Paints : QObject {
      QSize whole;
      int partial = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && static_cast<QPaintEvent*>(e)->region().boundingRect().size() != whole)
          ++partial;
        return false;
      }
    } paints;
    paints.whole = view->size();
    view->installEventFilter(&paints);
    for (size_t i : {1, 2, 5, 3}) {
      panel.glide_to(i);
      pump(30);
    }
    // The pointer comes to rest on another item (its icon swells in AppIcons).
    const Rect& r = panel.frames().items[6].item;
    const QPointF at(r.x + r.w / 2 - view->origin.x(), r.y + r.h / 2 - view->origin.y());
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    ASSERT_TRUE(pump_until([&] { return !panel.motion_state().running(); }, 5000));
    pump(20);
    EXPECT_GT(paints.partial, 0) << int(style) << ": motion repaints only part of the list";
    view->removeEventFilter(&paints);
    const QImage moved = on_screen(panel);
    panel.window()->repaint();
    EXPECT_TRUE(on_screen(panel) == moved) << int(style) << ": nothing stale is left where things moved";
  }
}

TEST(PanelMotionTest, HoveringAnAppIconSwellsItAndLeavingItShrinksItBack) {
  Panel panel;
  panel.set_reduce_motion([] { return false; });
  Look l = lively(Style::AppIcons);
  l.staggerIn = false;
  panel.show(items(5), 0, l);
  RowsView* view = panel.rows_view();
  auto point_at = [&](size_t i) {
    const Rect& r = panel.frames().items[i].item;
    const QPointF at(r.x + r.w / 2 - view->origin.x(), r.y + r.h / 2 - view->origin.y());
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
  };
  point_at(3);
  EXPECT_LT(panel.motion_state().scale(3, ICON_SWELL), ICON_SWELL) << "grows on a spring";
  ASSERT_TRUE(pump_until([&] { return !panel.motion_state().running(); }, 5000));
  point_at(0);  // the selected icon: already swollen, it does not move
  EXPECT_GT(panel.motion_state().scale(3, 1), 1) << "the icon left behind shrinks from where it was";
  std::vector<size_t> swelling = panel.motion_state().swelling_items();
  EXPECT_EQ(swelling, std::vector<size_t>{3});
}

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
