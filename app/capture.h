// Still images of single windows and of a display's desktop, through the port's capture.
// Callers say which windows, at most how large, and which sink receives each image; the
// backend captures, scales and converts off the main thread, and every result crosses to the
// main queue before a sink or any application state is touched. It knows nothing of
// thumbnails or previews (app/thumbs decides what to capture, app/preview shows the desktop).
#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/types.h"
#include "sys/port.h"

namespace mirvex::capture {

// A window to capture within a box (points): the image is at most this large and never more
// than twice the window's own size.
struct Request {
  double width = 0;
  Wid wid = 0;
  double height = 0;
  bool operator==(const Request&) const = default;
};

// Receives (wid, image) on the main thread. One sink may serve a whole batch.
using Sink = std::function<void(Wid, QImage)>;
using DesktopCallback = std::function<void(QImage)>;

// The pixel size a window of `frame` is captured at for a `width`×`height` box: the frame
// scaled by min(width / frame width, height / frame height, 2), each side at least 1; none for
// a frame smaller than 1×1.
std::optional<QSize> capture_size(const Rect& frame, double width, double height);

// The port's image as a QImage over the same pixels (no copy); null for a malformed image.
QImage to_qimage(sys::Image image);

// Main thread only (it stops the process elsewhere). Shared so that completions on the main
// queue find it only while it lives.
class Capture : public std::enable_shared_from_this<Capture> {
 public:
  static std::shared_ptr<Capture> make();

  // Captures a batch with the kept shareable content, or asks the system for content first
  // (one request in flight; batches arriving meanwhile wait for it, in order). Windows the
  // content does not hold, or smaller than one point, are skipped silently.
  void capture_windows(std::vector<Request> requests, Sink sink);
  // Forgets the kept content, so the next batch starts from a fresh list of windows.
  void drop_content();
  // The desktop of `display` at `scale` device pixels per point; `callback` gets the image
  // unless a newer request for the same display replaces it. Failures are silent.
  void request_desktop(uint32_t display, DesktopCallback callback, double scale);
  // Drops every pending desktop callback.
  void forget_desktop();

  // For tests: whether content is kept, and how many window captures await their result.
  bool has_content() const { return content_.has_value(); }
  size_t in_flight() const { return sinks_.size(); }

 private:
  Capture() = default;
  using SharedSink = std::shared_ptr<const Sink>;
  void content_arrived(sys::ContentResult result);
  void capture_all(const sys::ShareableContent& content, const std::vector<Request>& requests, const SharedSink& sink);
  void captured(uint64_t id, Wid wid, sys::CaptureResult result);
  void capture_desktop(const sys::ShareableContent& content, uint32_t display, double scale);

  std::optional<sys::ShareableContent> content_;
  bool content_in_flight_ = false;
  std::vector<std::pair<std::vector<Request>, SharedSink>> waiting_;
  uint64_t next_id_ = 0;
  std::unordered_map<uint64_t, SharedSink> sinks_;
  std::unordered_map<uint32_t, DesktopCallback> desktop_callbacks_;
};

}  // namespace mirvex::capture
