// Window capture on a real X server (Xvfb + an EWMH window manager in $DISPLAY) with 30 client
// windows of 800×600: a whole batch at the Thumbnails size (440×330) through the port, and the
// longest the main thread is held while the images of such a batch arrive through the
// application's capture side. Skipped without a display.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "app/capture.h"
#include "sys/x11/backend.h"

namespace mirvex::sys::x11 {
namespace {

constexpr int WINDOWS = 30;

// `n` managed 800×600 client windows, each filled with a pattern of its own, owned by one
// extra connection; their ids once the window manager lists them all.
struct Desk {
  explicit Desk(const Conn& conn, int n) : c(xcb_connect(nullptr, nullptr)) {
    const size_t before = conn.cardinals(conn.root(), NET_CLIENT_LIST).size();
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (int i = 0; i < n; ++i) {
      xcb_window_t w = xcb_generate_id(c);
      const uint32_t pixel = 0x102030u * uint32_t(i + 1) & 0xFFFFFFu;
      xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 10 * i, 5 * i, 800, 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        s->root_visual, XCB_CW_BACK_PIXEL, &pixel);
      const std::string title = "capture window " + std::to_string(i);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, conn.atom(NET_WM_NAME), conn.atom(UTF8_STRING), 8,
                          uint32_t(title.size()), title.data());
      xcb_map_window(c, w);
      wids.push_back(w);
    }
    xcb_flush(c);
    for (int i = 0; i < 1000 && conn.cardinals(conn.root(), NET_CLIENT_LIST).size() < before + size_t(n); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // frames mapped and drawn
  }
  ~Desk() { xcb_disconnect(c); }
  xcb_connection_t* c;
  std::vector<Wid> wids;
};

// The backend's captures of all 30 windows, 440×330 each, from request to the last completion
// (on the capture thread).
void BM_CaptureThirty(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display");
  VirtualQueue queue;
  X11 x(queue, nullptr);
  Conn conn(nullptr);
  Desk desk(conn, WINDOWS);
  std::mutex mu;
  std::condition_variable cv;
  int images = 0, failed = 0;
  for (auto _ : state) {
    int done = 0;
    for (Wid w : desk.wids)
      x.capture_window(w, 440, 330, [&](CaptureResult r) {
        std::lock_guard lock(mu);
        ++done;
        r.image ? ++images : ++failed;
        cv.notify_all();
      });
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return done == WINDOWS; });
  }
  state.counters["images_per_s"] = benchmark::Counter(double(images), benchmark::Counter::kIsRate);
  state.counters["failed"] = failed;
}
BENCHMARK(BM_CaptureThirty)->Unit(benchmark::kMillisecond)->UseRealTime();

// The application's side: a batch of 30 through `capture::Capture` (kept content, results
// posted to the main queue, wrapped as images, handed to a sink that keeps them as the item
// cache does). The main queue is drained as results come; "stall_max_ms" is the longest single
// drain (one or more results handled back to back), an upper bound of the main thread's
// longest stall while they arrive.
void BM_CaptureArrivalStall(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display");
  VirtualQueue queue;
  X11 x(queue, nullptr);
  install(x, queue);
  Conn conn(nullptr);
  Desk desk(conn, WINDOWS);
  auto cap = capture::Capture::make();
  std::unordered_map<Wid, QImage> cache;
  double stall_max = 0;
  for (auto _ : state) {
    cap->drop_content();  // as a summon does: fresh content
    size_t arrived = 0;
    std::vector<capture::Request> batch;
    for (Wid w : desk.wids) batch.push_back(capture::Request{440, w, 330});
    cap->capture_windows(std::move(batch), [&](Wid wid, QImage img) {
      cache[wid] = std::move(img);
      ++arrived;
    });
    while (arrived < desk.wids.size()) {
      const auto t0 = std::chrono::steady_clock::now();
      const size_t ran = queue.run_due();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (ran > 0) stall_max = std::max(stall_max, ms);
      else std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  state.counters["stall_max_ms"] = stall_max;
  state.counters["cached"] = double(cache.size());
}
BENCHMARK(BM_CaptureArrivalStall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace mirvex::sys::x11
