// The focus border following a moved window on a real X server: a running mirvex with the
// border on outlines the active window of $DISPLAY; each iteration moves that window 40 pixels
// (a ConfigureWindow of the client, which the window manager carries out) and waits, from the
// server's events on the border window, until the border is shown again at the new place.
// The border is held while a window moves (hidden at once, back once two samples 50 ms apart
// agree), so the iteration time is the whole hold: `shown_median_ms` and `shown_p95_ms` are the
// time from the move to the border mapped again at the new place, `hidden_median_ms` the time
// from the move to the border's unmap. Skipped without a display or without a border window.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Server {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  ~Server() { xcb_disconnect(c); }

  xcb_atom_t atom(const char* name) const {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  std::string name(xcb_window_t w) const {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64), nullptr);
    std::string out =
        r ? std::string(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)))
          : std::string();
    std::free(r);
    return out;
  }
  std::optional<xcb_window_t> border() const {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    std::optional<xcb_window_t> found;
    if (t) {
      const xcb_window_t* kids = xcb_query_tree_children(t);
      for (int i = 0; i < xcb_query_tree_children_length(t) && !found; ++i)
        if (name(kids[i]) == "mirvex border") found = kids[i];
    }
    std::free(t);
    return found;
  }
  xcb_window_t active() const {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    const xcb_window_t w =
        r && xcb_get_property_value_length(r) == 4 ? *static_cast<const xcb_window_t*>(xcb_get_property_value(r)) : 0;
    std::free(r);
    return w;
  }
  // The position of the client's frame (its parent below the root; the client itself when it
  // has none) in root coordinates: a window manager places a client configured to (x, y) with
  // its frame's corner there, so a move of the client by dx moves the frame, and the border,
  // by dx.
  std::pair<int, int> frame_position(xcb_window_t w) const {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    const xcb_window_t frame = t && t->parent != root ? t->parent : w;
    std::free(t);
    xcb_translate_coordinates_reply_t* r =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, frame, root, 0, 0), nullptr);
    const std::pair<int, int> p = r ? std::pair<int, int>{r->dst_x, r->dst_y} : std::pair<int, int>{0, 0};
    std::free(r);
    return p;
  }
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The nearest-rank percentile `p` (0 < p <= 1) of the samples; 0 for none.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t rank = size_t(std::ceil(p * double(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

void BM_BorderFollowsMove(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display");
  Server s;
  const std::optional<xcb_window_t> border = s.border();
  const xcb_window_t target = s.active();
  if (!border || !target) return state.SkipWithError("no mirvex border round an active window");
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(s.c, *border, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(s.c);

  std::vector<double> hidden, shown;
  int dx = 40;
  for (auto _ : state) {
    const auto [x, y] = s.frame_position(target);
    const int16_t border_x_was = [&] {
      xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(s.c, xcb_get_geometry(s.c, *border), nullptr);
      const int16_t bx = g ? g->x : 0;
      std::free(g);
      return bx;
    }();
    const uint32_t to[] = {uint32_t(x + dx), uint32_t(y)};
    const Clock::time_point t0 = Clock::now();
    xcb_configure_window(s.c, target, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
    xcb_flush(s.c);
    int16_t border_x = border_x_was;
    bool mapped = true, done = false;
    while (!done) {
      if (Clock::now() - t0 > std::chrono::seconds(5)) return state.SkipWithError("the border did not come back");
      xcb_generic_event_t* ev = xcb_poll_for_event(s.c);
      if (!ev) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      switch (ev->response_type & 0x7f) {
        case XCB_UNMAP_NOTIFY:
          mapped = false;
          hidden.push_back(ms(Clock::now() - t0));
          break;
        case XCB_CONFIGURE_NOTIFY: border_x = reinterpret_cast<xcb_configure_notify_event_t*>(ev)->x; break;
        case XCB_MAP_NOTIFY: mapped = true; break;
      }
      std::free(ev);
      // Shown at the new place, whether it was hidden on the way or only moved.
      done = mapped && border_x == border_x_was + dx;
    }
    const Clock::duration took = Clock::now() - t0;
    shown.push_back(ms(took));
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    dx = -dx;
  }
  state.counters["shown_median_ms"] = percentile(shown, 0.5);
  state.counters["shown_p95_ms"] = percentile(shown, 0.95);
  state.counters["hidden_median_ms"] = percentile(hidden, 0.5);
  state.counters["hidden_count"] = double(hidden.size());
}
BENCHMARK(BM_BorderFollowsMove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
