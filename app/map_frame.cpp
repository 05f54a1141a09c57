#include "app/map_frame.h"

#include <QGuiApplication>
#include <QVariant>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>

namespace mirvex {
namespace {

xcb_connection_t* connection() {
  const auto* app = qGuiApp;
  const auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

constexpr const char* DEPTH = "mirvex_native_depth";

// The native window's depth, asked of the server once per window.
uint8_t depth_of(QWidget& window, xcb_connection_t* c) {
  if (const QVariant kept = window.property(DEPTH); kept.isValid()) return static_cast<uint8_t>(kept.toUInt());
  const auto w = static_cast<xcb_window_t>(window.winId());
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  const uint8_t depth = g ? g->depth : 0;
  std::free(g);
  window.setProperty(DEPTH, depth);
  return depth;
}

// Whether images of `depth` are 32-bit pixels in the byte order of a little-endian
// ARGB32 image, so the frame's bytes go to the server as they are.
bool plain_pixels(const xcb_setup_t* setup, uint8_t depth) {
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32)) return false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
    if (it.data->depth == depth) return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
  }
  return false;
}

}  // namespace

bool map_frame_possible(QWidget& window) {
  xcb_connection_t* c = connection();
  return c && plain_pixels(xcb_get_setup(c), depth_of(window, c));
}

bool set_map_frame(QWidget& window, const QImage& frame) {
  if (frame.isNull() || frame.format() != QImage::Format_ARGB32_Premultiplied || !map_frame_possible(window)) {
    return false;
  }
  xcb_connection_t* c = connection();
  const uint8_t depth = depth_of(window, c);
  const auto w = static_cast<xcb_window_t>(window.winId());
  const auto width = static_cast<uint16_t>(frame.width()), height = static_cast<uint16_t>(frame.height());
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, depth, pixmap, w, width, height);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  // In bands of rows that fit one request.
  const auto stride = static_cast<uint32_t>(frame.bytesPerLine());
  const uint32_t room = xcb_get_maximum_request_length(c) * 4 - 64;
  const int band = static_cast<int>(std::max<uint32_t>(1, room / stride));
  for (int y = 0; y < height; y += band) {
    const int rows = std::min(band, height - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, static_cast<uint16_t>(rows), 0,
                  static_cast<int16_t>(y), 0, depth, static_cast<uint32_t>(rows) * stride, frame.constScanLine(y));
  }
  xcb_free_gc(c, gc);
  const uint32_t background = pixmap;
  xcb_change_window_attributes(c, w, XCB_CW_BACK_PIXMAP, &background);
  xcb_free_pixmap(c, pixmap);  // the window holds its background until it is changed
  return true;
}

void clear_map_frame(QWidget& window) {
  xcb_connection_t* c = connection();
  if (!c) return;
  const uint32_t none = XCB_BACK_PIXMAP_NONE;
  xcb_change_window_attributes(c, static_cast<xcb_window_t>(window.winId()), XCB_CW_BACK_PIXMAP, &none);
  xcb_flush(c);
}

}  // namespace mirvex
