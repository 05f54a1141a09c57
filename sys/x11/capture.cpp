// Captures on the capture thread, never the event thread or the caller's: a window's frame is
// read through its Composite pixmap (NameWindowPixmap) with MIT-SHM where the server offers
// it, else with GetImage, then averaged down (or repeated up) to the requested size and
// converted to premultiplied ARGB on the same thread, so the caller only receives a finished
// image. Windows on other desktops or minimised are unmapped and have no pixels: the capture
// answers "not shareable", and the caller keeps the image it took while they were shown.
#include <sys/resource.h>
#include <xcb/composite.h>

#include <unistd.h>

#include <cstdlib>

#include "sys/x11/backend.h"
#include "sys/x11/scale.h"
#include "sys/x11/shm.h"

namespace mirvex::sys::x11 {

namespace {

constexpr int64_t CAPTURE_NO_WINDOW = -3815;  // the window is not shareable
constexpr int64_t CAPTURE_FAILED = -3812;     // the server gave no image

template <class T>
std::unique_ptr<T, decltype(&std::free)> own(T* r) {
  return {r, &std::free};
}

// A ZPixmap rectangle as the server wrote it: 32 bits per pixel, rows without padding.
struct Pixels {
  int width = 0, height = 0;
  const uint32_t* data = nullptr;
  bool opaque = true;  // depth 24: the top byte is undefined, alpha is 255
};

Image scaled(const Pixels& px, int w, int h) { return scale_pixels(px.width, px.height, px.data, px.opaque, w, h); }

}  // namespace

// Reads rectangles of drawables, owned by the capture thread. With MIT-SHM the server writes
// the pixels straight into a shared segment (kept and grown as needed), so a large window
// costs no copy through the socket; without it (a remote server, or the extension missing or
// refused) GetImage replies carry them.
class X11::Reader {
 public:
  explicit Reader(xcb_connection_t* c) : c_(c), shm_(c) {}

  // The pixels of the rectangle, valid until the next read; none when the server gives none
  // (the drawable is gone or unviewable, or its depth is not 24 or 32).
  std::optional<Pixels> read(xcb_drawable_t d, int16_t x, int16_t y, uint16_t w, uint16_t h) {
    if (w == 0 || h == 0) return std::nullopt;
    const size_t bytes = size_t(w) * h * 4;
    if (const uint8_t* shared = shm_.ensure(bytes)) {
      auto r = own(xcb_shm_get_image_reply(
          c_, xcb_shm_get_image(c_, d, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm_.id(), 0), nullptr));
      if (!r || (r->depth != 24 && r->depth != 32) || r->size < bytes) return std::nullopt;
      return Pixels{w, h, reinterpret_cast<const uint32_t*>(shared), r->depth == 24};
    }
    reply_ = own(xcb_get_image_reply(c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, d, x, y, w, h, ~0u), nullptr));
    if (!reply_ || (reply_->depth != 24 && reply_->depth != 32) ||
        size_t(xcb_get_image_data_length(reply_.get())) < bytes)
      return std::nullopt;
    return Pixels{w, h, reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply_.get())), reply_->depth == 24};
  }

 private:
  xcb_connection_t* c_;
  ShmSegment shm_;
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply_{nullptr, &std::free};
};

void X11::capture_loop() {
  // Images are background work: below the main thread's priority, so a batch of captures
  // never delays the panel it fills (Linux nice values are per thread).
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  Reader reader(conn_.c());
  std::unique_lock lock(mu_);
  while (true) {
    capture_wake_.wait(lock, [&] { return closing_ || !captures_.empty(); });
    if (closing_) return;  // pending completions are dropped with the backend
    auto t = std::move(captures_.front());
    captures_.pop_front();
    lock.unlock();
    t(reader);
    lock.lock();
  }
}

void X11::capture_window(Wid wid, int width, int height, std::function<void(CaptureResult)> done) {
  std::lock_guard lock(mu_);
  captures_.push_back([this, wid, width, height, done = std::move(done)](Reader& reader) {
    xcb_connection_t* c = conn_.c();
    CaptureResult res;
    res.error = CAPTURE_NO_WINDOW;
    // The frame (the client's ancestor just below the root) is what Composite redirects and
    // what the window list's bounds describe; the client cache knows it for listed clients.
    xcb_window_t frame = 0;
    {
      std::lock_guard cache(mu_);
      if (auto it = clients_.find(wid); it != clients_.end()) {
        // Minimised as the window list says: the window manager unmaps it a moment later.
        if (conn_.minimised(it->second.props)) return done(res);
        frame = it->second.top;
      }
    }
    if (!frame) frame = conn_.tops({wid}).front().value_or(0);
    if (!frame) return done(res);
    // Both the frame and the client must be shown: a window manager unmaps the client first
    // when it minimises one, and the frame a moment later.
    auto frame_cookie = xcb_get_window_attributes(c, frame);
    auto client_cookie = xcb_get_window_attributes(c, wid);
    auto geo_cookie = xcb_get_geometry(c, frame);
    auto attrs = own(xcb_get_window_attributes_reply(c, frame_cookie, nullptr));
    auto client = own(xcb_get_window_attributes_reply(c, client_cookie, nullptr));
    auto geo = own(xcb_get_geometry_reply(c, geo_cookie, nullptr));
    auto viewable = [](const auto& a) { return a && a->map_state == XCB_MAP_STATE_VIEWABLE; };
    if (!geo || !viewable(attrs) || !viewable(client)) return done(res);
    const xcb_pixmap_t pix = xcb_generate_id(c);
    auto named = own(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, frame, pix)));
    std::optional<Pixels> px;
    if (!named) {
      // The pixmap includes the border.
      const auto bw = int16_t(geo->border_width);
      px = reader.read(pix, bw, bw, geo->width, geo->height);
    } else {
      px = reader.read(frame, 0, 0, geo->width, geo->height);  // not redirected: read the window
    }
    std::optional<Image> img;
    if (px) img = scaled(*px, width, height);
    if (!named) xcb_free_pixmap(c, pix);
    xcb_flush(c);
    if (img) {
      res = CaptureResult{std::move(img), std::nullopt};
    } else {
      // Unmapped while being read (minimised, or moved to another desktop): not shareable.
      auto now = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, wid), nullptr));
      if (viewable(now)) res.error = CAPTURE_FAILED;
    }
    done(std::move(res));
  });
  capture_wake_.notify_all();
}

// The desktop of a monitor: the root's background picture, which desktops that draw one
// publish as the pixmap `_XROOTPMAP_ID`; without it, the root window as shown. Windows listed
// in `including` (desktop elements) are not drawn separately.
void X11::capture_display(uint32_t display, std::vector<Wid>, int width, int height,
                          std::function<void(CaptureResult)> done) {
  std::lock_guard lock(mu_);
  captures_.push_back([this, display, width, height, done = std::move(done)](Reader& reader) {
    xcb_connection_t* c = conn_.c();
    const auto all = screens();
    CaptureResult res;
    res.error = CAPTURE_NO_WINDOW;
    for (const Screen& s : all) {
      if (s.id != display) continue;
      const double top = all.front().frame.h - s.frame.y - s.frame.h;  // back to window-server space
      const auto x = saturate<int16_t>(s.frame.x), y = saturate<int16_t>(top);
      const auto w = saturate<uint16_t>(s.frame.w), h = saturate<uint16_t>(s.frame.h);
      std::optional<Pixels> px;
      const xcb_atom_t prop = conn_.intern("_XROOTPMAP_ID");
      auto r =
          own(xcb_get_property_reply(c, xcb_get_property(c, 0, conn_.root(), prop, XCB_ATOM_PIXMAP, 0, 1), nullptr));
      if (r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 4) {
        const xcb_pixmap_t background = *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
        if (background != XCB_NONE) px = reader.read(background, x, y, w, h);
      }
      if (!px) px = reader.read(conn_.root(), x, y, w, h);
      res = px ? CaptureResult{scaled(*px, width, height), std::nullopt} : CaptureResult{std::nullopt, CAPTURE_FAILED};
    }
    done(std::move(res));
  });
  capture_wake_.notify_all();
}

void X11::shareable_content(bool exclude_desktop, bool onscreen_only, std::function<void(ContentResult)> done) {
  std::lock_guard lock(mu_);
  captures_.push_back([this, exclude_desktop, onscreen_only, done = std::move(done)](Reader&) {
    uint32_t options = (onscreen_only ? wl::ON_SCREEN_ONLY : 0) | (exclude_desktop ? wl::EXCLUDE_DESKTOP : 0);
    ShareableContent content;
    if (auto list = window_list(options, 0); list && list->array())
      for (const Value& e : *list->array()) {
        ShareableWindow w;
        if (const Value* n = e.get(wl::NUMBER); n && n->number()) w.wid = Wid(n->number()->as_int64());
        if (const Value* b = e.get(wl::BOUNDS)) w.frame = rect_from_dict(*b).value_or(Rect{});
        if (const Value* l = e.get(wl::LAYER); l && l->number()) w.layer = int32_t(l->number()->as_int64());
        content.windows.push_back(w);
      }
    for (const Screen& s : screens()) content.displays.push_back(ShareableDisplay{s.id, s.frame.w, s.frame.h});
    done(ContentResult{std::move(content), {}});
  });
  capture_wake_.notify_all();
}

}  // namespace mirvex::sys::x11
