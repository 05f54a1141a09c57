#include "app/capture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/log.h"

namespace mirvex::capture {

namespace {

void require_main_thread() {
  if (!sys::main_queue().is_main_thread()) sys::stop("Capture must be used on the main thread");
}

// Runs `f` on the main queue with the capture state, if it still exists then.
template <class F>
void on_main(const std::weak_ptr<Capture>& weak, F f) {
  sys::main_queue().post([weak, f = std::move(f)]() mutable {
    if (auto self = weak.lock()) f(*self);
  });
}

}  // namespace

std::optional<QSize> capture_size(const Rect& frame, double width, double height) {
  if (!(frame.w >= 1 && frame.h >= 1)) return std::nullopt;
  const double s = std::min({width / frame.w, height / frame.h, 2.0});
  return QSize(std::max(int(std::lround(frame.w * s)), 1), std::max(int(std::lround(frame.h * s)), 1));
}

QImage to_qimage(sys::Image image) {
  const int w = image.width, h = image.height;
  if (w <= 0 || h <= 0 || image.argb.size() != size_t(w) * size_t(h)) return {};
  auto* pixels = new std::vector<uint32_t>(std::move(image.argb));
  return QImage(
      reinterpret_cast<uchar*>(pixels->data()), w, h, w * 4, QImage::Format_ARGB32_Premultiplied,
      [](void* p) { delete static_cast<std::vector<uint32_t>*>(p); }, pixels);
}

std::shared_ptr<Capture> Capture::make() {
  require_main_thread();
  return std::shared_ptr<Capture>(new Capture());
}

void Capture::capture_windows(std::vector<Request> requests, Sink sink) {
  require_main_thread();
  auto shared = std::make_shared<const Sink>(std::move(sink));
  if (content_) return capture_all(*content_, requests, shared);
  waiting_.emplace_back(std::move(requests), std::move(shared));
  if (content_in_flight_) return;
  content_in_flight_ = true;
  // Not limited to windows on screen, so windows on other desktops are listed too.
  sys::port().shareable_content(true, false, [weak = weak_from_this()](sys::ContentResult r) {
    on_main(weak, [r = std::move(r)](Capture& c) mutable { c.content_arrived(std::move(r)); });
  });
}

void Capture::content_arrived(sys::ContentResult r) {
  content_in_flight_ = false;
  if (!r.content) log::log(fmt::format("capture: window list failed: {}", r.error));
  content_ = std::move(r.content);
  auto batches = std::move(waiting_);
  waiting_.clear();
  if (!content_) return;  // nothing is captured without content
  for (const auto& [requests, sink] : batches) capture_all(*content_, requests, sink);
}

void Capture::drop_content() { content_.reset(); }

void Capture::capture_all(const sys::ShareableContent& content, const std::vector<Request>& requests,
                          const SharedSink& sink) {
  std::unordered_map<Wid, const sys::ShareableWindow*> by_wid;
  for (const sys::ShareableWindow& w : content.windows) by_wid.emplace(w.wid, &w);
  for (const Request& r : requests) {
    auto it = by_wid.find(r.wid);
    if (it == by_wid.end()) continue;
    const std::optional<QSize> size = capture_size(it->second->frame, r.width, r.height);
    if (!size) continue;
    const uint64_t id = ++next_id_;
    sinks_[id] = sink;
    sys::port().capture_window(r.wid, size->width(), size->height(),
                               [weak = weak_from_this(), id, wid = r.wid](sys::CaptureResult result) {
                                 on_main(weak, [id, wid, result = std::move(result)](Capture& c) mutable {
                                   c.captured(id, wid, std::move(result));
                                 });
                               });
  }
}

void Capture::captured(uint64_t id, Wid wid, sys::CaptureResult result) {
  SharedSink sink;
  if (auto it = sinks_.find(id); it != sinks_.end()) {
    sink = std::move(it->second);
    sinks_.erase(it);
  }
  if (result.image) {
    if (sink && *sink) (*sink)(wid, to_qimage(std::move(*result.image)));
  } else if (result.error) {
    log::log(fmt::format("capture: window {} failed: error {}", wid, *result.error));
  }
}

void Capture::request_desktop(uint32_t display, DesktopCallback callback, double scale) {
  require_main_thread();
  desktop_callbacks_[display] = std::move(callback);
  sys::port().shareable_content(false, true, [weak = weak_from_this(), display, scale](sys::ContentResult r) {
    on_main(weak, [display, scale, r = std::move(r)](Capture& c) {
      if (r.content) c.capture_desktop(*r.content, display, scale);
    });
  });
}

void Capture::forget_desktop() { desktop_callbacks_.clear(); }

void Capture::capture_desktop(const sys::ShareableContent& content, uint32_t display, double scale) {
  auto d = std::find_if(content.displays.begin(), content.displays.end(),
                        [display](const sys::ShareableDisplay& s) { return s.id == display; });
  if (d == content.displays.end()) return;
  // The desktop picture and whatever else lies below the normal window level.
  std::vector<Wid> below;
  for (const sys::ShareableWindow& w : content.windows)
    if (w.layer < 0) below.push_back(w.wid);
  const int w = std::max(int(std::lround(scale * d->width)), 1), h = std::max(int(std::lround(scale * d->height)), 1);
  sys::port().capture_display(display, std::move(below), w, h,
                              [weak = weak_from_this(), display](sys::CaptureResult result) {
                                if (!result.image) return;
                                on_main(weak, [display, image = std::move(*result.image)](Capture& c) mutable {
                                  auto it = c.desktop_callbacks_.find(display);
                                  if (it == c.desktop_callbacks_.end()) return;
                                  DesktopCallback callback = std::move(it->second);
                                  c.desktop_callbacks_.erase(it);
                                  if (callback) callback(to_qimage(std::move(image)));
                                });
                              });
}

}  // namespace mirvex::capture
