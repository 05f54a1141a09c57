// Captures on a real server: a window's frame read through Composite (MIT-SHM where the server
// offers it), scaled on the capture thread; unmapped windows have no pixels; the desktop is the
// root's background picture; the user's idle time comes from the screen-saver extension.
#include <xcb/xcb.h>

#include <cstring>
#include <future>

#include "tests/x11/x11_fixture.h"

namespace mirvex::sys::x11::test {
namespace {

CaptureResult wait_for(std::promise<CaptureResult>& p) {
  auto f = p.get_future();
  if (f.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return CaptureResult{};
  return f.get();
}

class X11Capture : public X11Test {
 protected:
  CaptureResult capture(Wid wid, int w, int h) {
    std::promise<CaptureResult> got;
    x->capture_window(wid, w, h, [&](CaptureResult r) { got.set_value(std::move(r)); });
    return wait_for(got);
  }
  CaptureResult desktop(int w, int h) {
    std::promise<CaptureResult> got;
    const std::vector<Screen> screens = x->screens();
    EXPECT_FALSE(screens.empty());
    x->capture_display(screens.empty() ? 0 : screens.front().id, {}, w, h,
                       [&](CaptureResult r) { got.set_value(std::move(r)); });
    return wait_for(got);
  }
};

TEST_F(X11Capture, TheFrameIsCapturedAtTheAskedSizeWithTheClientInside) {
  Client green = start({"-t", "green", "-k", "00ff00"});
  run("xdotool windowactivate --sync " + std::to_string(green.wid));
  const CaptureResult r = capture(green.wid, 100, 70);
  ASSERT_TRUE(r.image) << (r.error ? *r.error : 0);
  ASSERT_EQ(r.image->width, 100);
  ASSERT_EQ(r.image->height, 70);
  EXPECT_EQ(r.image->argb[size_t(50) * 100 + 50], 0xFF00FF00u) << "the client's colour in the middle";
  // The window list's bounds are the frame: the image covers the decorations too, so its
  // top row is the window manager's, not the client's.
  EXPECT_NE(r.image->argb[50], 0xFF00FF00u);
}

TEST_F(X11Capture, AMinimisedWindowHasNoPixels) {
  Client blue = start({"-t", "blue", "-k", "0000ff"});
  run("xdotool windowactivate --sync " + std::to_string(blue.wid));
  ASSERT_TRUE(capture(blue.wid, 40, 30).image);
  run("xdotool windowminimize --sync " + std::to_string(blue.wid));
  // Minimised as the window list sees it (the window manager unmaps a moment later).
  ASSERT_TRUE(wait([&] {
    auto l = x->window_list(wl::ON_SCREEN_ONLY, 0);
    for (const Value& e : *l->array())
      if (const Value* n = e.get(wl::NUMBER); n && n->number()->as_int64() == blue.wid) return false;
    return true;
  }));
  const CaptureResult r = capture(blue.wid, 40, 30);
  EXPECT_FALSE(r.image);
  EXPECT_EQ(r.error, std::optional<int64_t>(-3815));
}

TEST_F(X11Capture, TheDesktopIsTheRootBackgroundPictureWhenOneIsPublished) {
  // A desktop that draws a background publishes its pixmap as _XROOTPMAP_ID.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_pixmap_t pix = xcb_generate_id(c);
  xcb_create_pixmap(c, s->root_depth, pix, s->root, s->width_in_pixels, s->height_in_pixels);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const uint32_t orange = 0xFF8000;
  xcb_create_gc(c, gc, pix, XCB_GC_FOREGROUND, &orange);
  const xcb_rectangle_t all{0, 0, s->width_in_pixels, s->height_in_pixels};
  xcb_poly_fill_rectangle(c, pix, gc, 1, &all);
  const char* name = "_XROOTPMAP_ID";
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  ASSERT_TRUE(atom);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, s->root, atom->atom, XCB_ATOM_PIXMAP, 32, 1, &pix);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has it all
  {
    const CaptureResult r = desktop(64, 48);
    ASSERT_TRUE(r.image);
    EXPECT_EQ(r.image->width, 64);
    EXPECT_EQ(r.image->argb[size_t(24) * 64 + 32], 0xFFFF8000u);
  }
  // Without it, the root as shown.
  xcb_delete_property(c, s->root, atom->atom);
  xcb_free_pixmap(c, pix);
  free(atom);
  xcb_disconnect(c);
  const CaptureResult r = desktop(64, 48);
  ASSERT_TRUE(r.image);
  EXPECT_NE(r.image->argb[size_t(24) * 64 + 32], 0xFFFF8000u);
}

TEST_F(X11Capture, IdleTimeRestartsWithInput) {
  run("xdotool mousemove 5 5 mousemove 30 30");
  EXPECT_LT(x->seconds_since_input(), 2.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_GE(x->seconds_since_input(), 0.5) << "the server counts real idle time";
}

}  // namespace
}  // namespace mirvex::sys::x11::test
