#include "app/thumbs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <QGuiApplication>
#include <variant>
#include <vector>

#include "app/apps.h"
#include "app/capture.h"
#include "app/native_id.h"
#include "app/panel.h"
#include "app/snapshot.h"
#include "app/summon.h"
#include "app/ws.h"
#include "core/entry_list.h"

namespace mirvex {

namespace {

std::optional<Wid> window_of(const Entry& e) {
  const auto* w = std::get_if<entry::Window>(&e);
  return w ? std::optional<Wid>(w->wid) : std::nullopt;
}

// Whether `wid` may be asked for again: at most once per kind every 2 s; a pass is logged.
bool pass_throttle(Thumbs& t, Wid wid, ImageKind kind, Instant now) {
  auto [it, fresh] = t.requested.try_emplace({wid, kind}, now);
  if (fresh) return true;
  if (now - it->second < CAPTURE_THROTTLE) return false;
  it->second = now;
  return true;
}

bool same_pixels(const QImage& a, const QImage& b) {
  return !a.isNull() && a.size() == b.size() && a.format() == b.format() && a.bytesPerLine() == b.bytesPerLine() &&
         std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) == 0;
}

capture::Request item_request(Wid wid, double x) {
  const double w = item_capture_width(x, qGuiApp ? qGuiApp->devicePixelRatio() : 2.0);
  return capture::Request{w, wid, 0.75 * w};
}

// Sinks reach the State through its slot: they run from the main queue, never inside a handler.
capture::Sink thumb_sink() {
  return [](Wid wid, QImage image) { with_state([&](State& s) { on_thumb(s, wid, std::move(image)); }); };
}
capture::Sink shot_sink() {
  return [](Wid wid, QImage image) { with_state([&](State& s) { on_shot(s, wid, std::move(image)); }); };
}

template <class Map>
void keep_known(Map& m, const Model& model, auto key) {
  std::erase_if(m, [&](const auto& kv) { return !model.windows.contains(key(kv)); });
}

}  // namespace

double item_width(const Look& look) {
  if (look.style == Style::Thumbnails) {
    static constexpr double BY_CLASS[] = {160, 220, 300};
    return std::round(look.scale * BY_CLASS[std::min<size_t>(look.sizeClass, 2)]);
  }
  if (look.style == Style::Titles && look.previewBeside) return 360;
  return 0;
}

double item_capture_width(double x, double density) {
  return std::min({2 * x, ITEM_IMAGE_MAX_WIDTH, x * std::max(density, 1.0)});
}

bool capture_allowed(State& s) {
  if (!s.screen_recording) s.screen_recording = sys::port().capture_preflight();
  return *s.screen_recording;
}

void request_captures(State& s, bool all) {
  if (!s.thumbs || !s.capture || !s.summon.look) return;
  const Look& look = *s.summon.look;
  const std::vector<Entry>& rows = s.summon.rows;
  const size_t n = rows.size(), sel = s.summon.selected;
  const double x = item_width(look);
  // A titles list with its image beside it already shows the selection.
  const bool previews = s.settings.preview && n > 1 && !(look.style == Style::Titles && look.previewBeside);
  if (x <= 0 && !previews) return;
  if (!capture_allowed(s)) return;
  Thumbs& t = *s.thumbs;
  const Instant now = sys::main_queue().now();

  if (x > 0) {
    std::vector<capture::Request> batch;
    auto add = [&](const Entry& e) {
      if (auto wid = window_of(e); wid && pass_throttle(t, *wid, ImageKind::Item, now))
        batch.push_back(item_request(*wid, x));
    };
    if (all && look.style == Style::Thumbnails) {
      for (const Entry& e : rows) add(e);
    } else if (sel < n) {
      add(rows[sel]);
    }
    if (!batch.empty()) s.capture->capture_windows(std::move(batch), thumb_sink());
  }

  if (previews && sel < n) {
    std::vector<capture::Request> batch;
    for (size_t i : {sel, (sel + 1) % n, (sel + n - 1) % n}) {
      const std::optional<Wid> wid = window_of(rows[i]);
      if (!wid) continue;
      auto w = s.model.windows.find(*wid);
      if (w == s.model.windows.end() || !pass_throttle(t, *wid, ImageKind::Preview, now)) continue;
      batch.push_back(capture::Request{w->second.info.bounds.w, *wid, w->second.info.bounds.h});
    }
    if (!batch.empty()) s.capture->capture_windows(std::move(batch), shot_sink());
  }
}

void on_thumb(State& s, Wid wid, QImage image) {
  if (!s.thumbs || !s.model.windows.contains(wid)) return;
  QImage& kept = s.thumbs->items[wid];
  // Most windows look the same as 2 s ago. Keeping the image the panel already knows keeps its
  // drawn copies (keyed by the image) valid, so the next show copies them instead of scaling
  // every thumbnail again, and stale copies do not pile up in its cache.
  if (same_pixels(kept, image)) return;
  kept = image;
  if (!s.summon.look) return;
  const std::vector<Entry>& rows = s.summon.rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (window_of(rows[i]) != wid) continue;
    // Rows not shown yet take the image from the cache when they are built.
    if (s.panel && s.panel->shown()) s.panel->update_thumb(i, image);
    if (i == s.summon.selected) show_preview(s);
    break;
  }
}

void on_shot(State& s, Wid wid, QImage image) {
  if (!s.thumbs || !s.session_active() || !s.summon.look) return;
  s.thumbs->previews[wid] = std::move(image);
  if (s.summon.selected < s.summon.rows.size() && window_of(s.summon.rows[s.summon.selected]) == wid) show_preview(s);
}

void show_preview(State& s) {
  if (!s.preview) return;
  const Summon& m = s.summon;
  const bool wanted = s.settings.preview && m.rows.size() > 1 && s.panel && s.panel->shown() && m.look &&
                      (m.look->style != Style::Titles || !m.look->previewBeside);
  const std::optional<Wid> wid = m.selected < m.rows.size() ? window_of(m.rows[m.selected]) : std::nullopt;
  auto w = wid ? s.model.windows.find(*wid) : s.model.windows.end();
  if (w == s.model.windows.end() || !wanted) return s.preview->hide();
  const QImage image = preview_image(s, *wid);
  if (image.isNull()) return s.preview->blank();
  s.preview->set_desktop_allowed(capture_allowed(s));
  s.preview->show(image, *wid, w->second.info.bounds, s.settings);
}

void connect_preview(Preview& preview, std::weak_ptr<capture::Capture> capture, std::weak_ptr<Panel> panel) {
  Preview::Platform p;
  p.reduce_motion = [] { return sys::port().reduce_motion(); };
  p.compositing = [] { return sys::port().compositing(); };
  p.screens = [] { return sys::port().screens(); };
  p.corner_radius = ws::corner_radius;
  p.request_desktop = [capture](uint32_t display, double scale, std::function<void(QImage)> done) {
    if (auto c = capture.lock()) c->request_desktop(display, std::move(done), scale);
  };
  p.forget_desktop = [capture] {
    if (auto c = capture.lock()) c->forget_desktop();
  };
  p.order_below = [](Wid own, Wid above) { sys::port().own_window_below(own, above); };
  p.panel_window = [panel]() -> std::optional<Wid> {
    auto pn = panel.lock();
    return pn && pn->window() ? std::optional<Wid>(native_id(*pn->window())) : std::nullopt;
  };
  preview.set_platform(std::move(p));
}

QImage preview_image(const State& s, Wid wid) {
  if (!s.thumbs) return {};
  if (auto it = s.thumbs->previews.find(wid); it != s.thumbs->previews.end()) return it->second;
  return item_image(s, wid);
}

QImage item_image(const State& s, Wid wid) {
  if (!s.thumbs) return {};
  auto it = s.thumbs->items.find(wid);
  return it == s.thumbs->items.end() ? QImage() : it->second;
}

void drop_previews(State& s) {
  if (s.thumbs) s.thumbs->previews.clear();
}

bool wants_background(State& s) {
  if (!s.settings.backgroundCapture) return false;
  const Look l = look(s.settings, 0, 0);
  return (l.style == Style::Thumbnails || (l.style == Style::Titles && l.previewBeside)) && capture_allowed(s);
}

void background_capture(State& s) {
  if (!s.thumbs || !s.capture) return;
  s.capture->drop_content();
  snapshot(s);
  ListContext cx;
  cx.shortcut.spaces = SpacesFilter::Visible;
  cx.shortcut.minimized = Shortcut::HIDE;
  cx.shortcut.hidden = Shortcut::HIDE;
  cx.visible_spaces = ws::visible_spaces();
  cx.user_spaces = ws::user_spaces();
  cx.own_pid = sys::port().self_pid();
  const std::vector<Entry> entries = list(s.model, cx);
  evict(s);
  const double x = item_width(look(s.settings, 0, entries.size()));
  if (x <= 0) return;
  std::vector<capture::Request> batch;
  for (const Entry& e : entries)
    if (auto wid = window_of(e)) batch.push_back(item_request(*wid, x));
  if (!batch.empty()) s.capture->capture_windows(std::move(batch), thumb_sink());
}

void background_tick(State& s) {
  if (!wants_background(s) || !(sys::port().seconds_since_input() < ACTIVE_WITHIN_SECONDS)) {
    s.background_capture_started = false;  // the next trigger starts it again
    return;
  }
  if (!s.session_active()) background_capture(s);
  sys::main_queue().post_after(BACKGROUND_TICK, [] { with_state(background_tick); });
}

size_t warm(State& s) {
  if (!s.panel) return 0;
  snapshot(s);
  ListContext cx;
  cx.shortcut = s.settings.shortcuts.empty() ? Shortcut::slot(0) : s.settings.shortcuts.front();
  cx.exceptions = s.settings.exceptions;
  cx.visible_spaces = ws::visible_spaces();
  cx.user_spaces = ws::user_spaces();
  cx.front_pid = apps::frontmost_pid();
  cx.own_pid = sys::port().self_pid();
  const std::vector<Entry> entries = list(s.model, cx);
  s.panel->warm(panel_rows(s, entries), look(s.settings, 0, entries.size()));
  return entries.size();
}

void evict(State& s) {
  if (!s.thumbs) return;
  Thumbs& t = *s.thumbs;
  keep_known(t.items, s.model, [](const auto& kv) { return kv.first; });
  keep_known(t.previews, s.model, [](const auto& kv) { return kv.first; });
  keep_known(t.requested, s.model, [](const auto& kv) { return kv.first.first; });
}

}  // namespace mirvex
