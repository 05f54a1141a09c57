// The panel on a real X server, through Qt's xcb platform and connected to the X11 backend as
// the application connects it: when `show` returns, the window is mapped and already holds the
// panel's first frame. Skips without the test display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <xcb/xcb.h>

#include "app/app.h"
#include "app/panel.h"
#include "sys/main_queue.h"
#include "sys/x11/backend.h"

namespace mirvex {

std::string display_name() {
  std::ifstream f(std::string(MIRVEX_X11_ENV) + "/display");
  std::string display;
  f >> display;
  return display;
}

bool on_x11 = false;

namespace {

TEST(PanelOnX11, ShownPanelHoldsItsFirstFrame) {
  if (!on_x11) GTEST_SKIP() << "no X test display (Xvfb/openbox not started)";
  std::vector<PanelItem> rows(5);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].row.title = "Window " + std::to_string(i);
    rows[i].row.app_name = "App " + std::to_string(i);
    rows[i].row.bundle_id = "org.example.app" + std::to_string(i);
  }
  rows[2].row.minimized = true;
  // The frame goes to the server on the backend's connection, Qt maps on its own.
  sys::VirtualQueue queue;
  sys::x11::X11 backend(queue, nullptr);
  sys::install(backend, queue);
  for (Style style : {Style::Titles, Style::AppIcons}) {
    Panel panel;
    connect_to_port(panel);
    panel.set_reduce_motion([] { return true; });
    Look look;
    look.style = style;
    look.theme = Theme::Light;
    look.extra = std::make_shared<Rect>(Rect{0, 0, 1280, 800});
    panel.show(rows, 1, look);

    // What the frame is: the panel drawn into an image.
    QImage want(panel.window()->size(), QImage::Format_ARGB32_Premultiplied);
    want.fill(Qt::transparent);
    panel.window()->render(&want, QPoint(), QRegion(), QWidget::DrawChildren);

    // What the server holds now, read on a connection of our own; no event has been handled.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->map_state, XCB_MAP_STATE_VIEWABLE);
    std::free(a);
    const auto width = static_cast<uint16_t>(want.width()), height = static_cast<uint16_t>(want.height());
    xcb_get_image_reply_t* img =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, ~0u), nullptr);
    ASSERT_TRUE(img);
    ASSERT_EQ(xcb_get_image_data_length(img), int(width) * height * 4) << "a 32-bit window";
    const auto* got = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img));
    // Every item's centre and the points round it, and the window's middle (inside the
    // rounded shape): the same colour as the frame.
    int compared = 0, differing = 0;
    for (const ItemFrames& f : panel.frames().items) {
      for (double dx : {-0.3, 0.0, 0.3}) {
        const int x = int(f.item.x + f.item.w * (0.5 + dx)), y = int(f.item.y + f.item.h / 2);
        ++compared;
        differing += (got[y * width + x] & 0xffffff) != (want.pixel(x, y) & 0xffffff);
      }
    }
    EXPECT_GT(compared, 10);
    EXPECT_EQ(differing, 0) << "style " << int(style);
    std::free(img);
    xcb_disconnect(c);
    panel.hide();
  }
}

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
  // Qt's xcb platform on the test display when it answers; otherwise off screen, and the
  // test skips (test discovery runs without the display).
  const std::string display = mirvex::display_name();
  if (!display.empty()) {
    xcb_connection_t* probe = xcb_connect(display.c_str(), nullptr);
    mirvex::on_x11 = !xcb_connection_has_error(probe);
    xcb_disconnect(probe);
  }
  if (mirvex::on_x11) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
