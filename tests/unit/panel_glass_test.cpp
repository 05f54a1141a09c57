// The panel's glass over a window manager that blurs: a live relayout retunes it to the glass
// tint preference, which moves on a fifth of the way per frame until it arrives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <functional>
#include <optional>

#include "app/panel.h"

#include "tests/unit/event_pump.h"

namespace mirvex {
namespace {

std::vector<PanelItem> items(size_t n) {
  std::vector<PanelItem> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i].row.title = "Window " + std::to_string(i);
    out[i].row.app_name = "App " + std::to_string(i);
  }
  return out;
}

Look glassy() {
  Look l;
  l.style = Style::Titles;
  l.theme = Theme::Dark;
  l.liquidGlass = true;
  l.extra = std::make_shared<Rect>(Rect{0, 0, 1200, 800});
  return l;
}

QImage grab(const Panel& p) {
  QImage img(p.window()->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  p.window()->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

using testing_pump::pump;
using testing_pump::pump_until;

void blur_with_tint(Panel& p, const double& tint) {
  p.set_reduce_motion([] { return true; });
  p.set_compositing([] { return true; });
  p.set_glass({[](Wid, const std::vector<Rect>&) { return true; }, [&tint] { return std::optional<double>(tint); }});
}

TEST(PanelGlass, ALiveRelayoutRetunesTheGlassToTheTintPreference) {
  double tint = 0, later = 1;
  Panel panel, fresh;
  blur_with_tint(panel, tint);
  blur_with_tint(fresh, later);
  fresh.show(items(3), 0, glassy());
  panel.show(items(3), 0, glassy());
  ASSERT_TRUE(panel.glass());
  const QImage at_start = grab(panel);
  panel.render(items(3), 0, glassy());  // a live change while shown
  tint = 1;                             // the preference moves just after it
  EXPECT_TRUE(grab(panel) == at_start) << "retuned only once the window has settled";
  // 100 ms, then about 28 steps of a frame each.
  const QImage target = grab(fresh);
  EXPECT_TRUE(pump_until([&] { return grab(panel) == target; }, 5000))
      << "the glass arrives where a panel shown at the new tint is";
  EXPECT_FALSE(grab(panel) == at_start);
}

TEST(PanelGlass, NoRetuneAfterTheSessionEnded) {
  double tint = 0;
  Panel panel;
  blur_with_tint(panel, tint);
  panel.show(items(3), 0, glassy());
  panel.render(items(3), 0, glassy());
  tint = 1;
  panel.hide();
  panel.show(items(3), 0, glassy());  // a new session: shown at the tint of its own layout
  const QImage shown = grab(panel);
  tint = 0.5;
  pump(300);
  EXPECT_TRUE(grab(panel) == shown) << "the retune queued for the last session does nothing";
}

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
