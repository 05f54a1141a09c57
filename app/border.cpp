#include "app/border.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "app/apps.h"
#include "app/private.h"
#include "app/snapshot.h"
#include "app/ws.h"
#include "core/log.h"
#include "core/prefs.h"

namespace mirvex::border {

namespace {

std::string some(std::optional<Wid> wid) { return wid ? fmt::format("Some({})", *wid) : "None"; }

void fade(State& s, int ms) {
  s.border_target.reset();
  s.border_shown = false;
  fire(s.hooks.set_border_target, std::nullopt);
  fire(s.hooks.border_fade_out, ms);
}

// On-screen windows of any layer that are drawn: alpha above 0 and a size. None when the
// window server does not answer.
std::optional<std::vector<WindowInfo>> drawn() {
  auto on = ws::windows(ws::ON_SCREEN, true);
  if (!on) return std::nullopt;
  std::erase_if(*on, [](const WindowInfo& w) { return !(w.alpha > 0 && w.bounds.w > 0 && w.bounds.h > 0); });
  return on;
}

bool listed(const std::optional<std::vector<WindowInfo>>& list, Wid wid) {
  return list && std::any_of(list->begin(), list->end(), [wid](const WindowInfo& w) { return w.wid == wid; });
}

std::optional<Rect> sample_frame(State& s) {
  if (s.border_target) {
    const Private& p = P();
    Rect r;
    if (p.SLSGetWindowBounds(p.CGSMainConnectionID(), *s.border_target, r) == 0 && r.w > 0 && r.h > 0) return r;
  }
  std::vector<WindowInfo> c = candidates(s);
  if (!c.empty()) return c.front().bounds;
  return std::nullopt;
}

void settle(uint64_t generation, int sample, std::optional<Rect> previous) {
  with_state([&](State& s) {
    if (s.border_generation != generation) return;
    if (s.expose_active) {  // Mission Control is up: look again later, sampling afresh
      sys::main_queue().post_after(SETTLE_FIRST, [generation] { settle(generation, 0, std::nullopt); });
      return;
    }
    const std::optional<Rect> frame = sample_frame(s);
    const bool still = sample >= 1 && frame == previous && sys::port().mouse_buttons() == 0;
    if (still || sample >= SETTLE_LAST_SAMPLE) {
      s.border_held = false;
      update(s);
      return;
    }
    sys::main_queue().post_after(SETTLE_NEXT, [generation, sample, frame] { settle(generation, sample + 1, frame); });
  });
}

void confirm_close(Wid wid, int attempt) {
  with_state([&](State& s) {
    if (!s.closing.contains(wid)) return;
    // A window list that cannot be read confirms nothing: the window counts as still there.
    const auto on = drawn();
    const bool absent = on && !listed(on, wid);
    if (absent) {
      log::log(fmt::format("border: close confirmed absent wid={} attempts={}", wid, attempt));
    } else if (attempt + 1 < CLOSE_ATTEMPTS) {
      sys::main_queue().post_after(CLOSE_CHECK, [wid, attempt] { confirm_close(wid, attempt + 1); });
      return;
    } else if (s.model.windows.contains(wid)) {
      log::log(fmt::format("border: close ignored; window still tracked and onscreen wid={}; restoring border", wid));
    } else {
      s.gone.insert(wid);
      log::log(fmt::format("border: stale onscreen row suppressed wid={} after close wait", wid));
    }
    s.closing.erase(wid);
    update(s);
  });
}

void overlay_poll(uint64_t generation, int countdown, bool first, bool none_seen) {
  with_state([&](State& s) {
    if (s.overlay_generation != generation) return;
    std::unordered_set<Wid> overlays = ws::mission_control_overlays();
    auto again = [&](int left, bool first_poll, bool seen) {
      sys::main_queue().post_after(SYSTEM_EVENT_DELAY, [generation, left, first_poll, seen] {
        overlay_poll(generation, left, first_poll, seen);
      });
    };
    if (!overlays.empty()) {
      s.overlay_windows = std::move(overlays);
      clear_border(s);
      return again(OVERLAY_POLLS, false, false);
    }
    if (!s.overlay_windows.empty()) {
      if (!none_seen) return again(countdown, false, true);
      s.overlay_windows.clear();
      return update(s);
    }
    if (first) update(s);
    if (countdown > 0) again(countdown - 1, false, false);
  });
}

}  // namespace

void update(State& s) {
  const Settings& set = s.settings;
  if (!set.border || prefs::guide_before(s.defaults, 5))
    return fade(s, std::max<int>(set.borderFadeMs, MIN_FADE_OUT_MS));
  if (s.border_held || s.expose_active || s.settings_window_shown || !s.overlay_windows.empty()) return clear_border(s);
  const std::vector<WindowInfo> c = candidates(s);
  std::vector<Wid> wids;
  for (const WindowInfo& w : c) wids.push_back(w.wid);
  fire(s.hooks.border_watch, wids);
  if (c.empty()) {
    s.border_target.reset();
    s.border_shown = false;
    fire(s.hooks.set_border_target, std::nullopt);
    fire(s.hooks.border_show, std::nullopt, set);
    return;
  }
  s.border_target = c.front().wid;
  s.border_shown = true;
  fire(s.hooks.set_border_target, s.border_target);
  fire(s.hooks.border_show, c.front(), set);
}

std::vector<WindowInfo> candidates(State& s) {
  // Destroyed windows are remembered only to keep the window server's stale rows out of the
  // border: forgotten while it is off, and once no longer drawn, so that the windows of months
  // do not pile up.
  if (!s.settings.border) {
    s.gone.clear();
    return {};
  }
  const Pid front = apps::frontmost_pid();
  if (auto app = s.model.apps.find(front); app != s.model.apps.end() && app->second.hidden) return {};
  const std::optional<Wid> own = s.hooks.border_own ? s.hooks.border_own() : std::nullopt;
  std::vector<WindowInfo> out;
  if (auto on = drawn()) {
    std::erase_if(s.gone, [&](Wid wid) { return !listed(on, wid); });
    for (WindowInfo& w : *on)
      if (w.pid == front && w.wid != own && !s.minimizing.contains(w.wid) && !s.closing.contains(w.wid) &&
          !s.gone.contains(w.wid))
        out.push_back(std::move(w));
  }
  std::optional<Wid> preferred;
  if (auto f = s.model.focused.find(front); f != s.model.focused.end()) {
    auto first0 = std::find_if(out.begin(), out.end(), [](const WindowInfo& w) { return w.layer == 0; });
    auto it = std::find_if(out.begin(), out.end(), [&](const WindowInfo& w) { return w.wid == f->second; });
    if (it != out.end() && (it == first0 || it->layer != 0)) preferred = it->wid;
  }
  auto rank = [&](const WindowInfo& w) { return w.wid == preferred ? 0 : w.layer == 0 ? 1 : 2; };
  std::stable_sort(out.begin(), out.end(), [&](const WindowInfo& a, const WindowInfo& b) { return rank(a) < rank(b); });
  return out;
}

void hold(State& s) {
  clear_border(s);
  if (s.border_held) return;
  s.border_held = true;
  const uint64_t generation = ++s.border_generation;
  sys::main_queue().post_after(SETTLE_FIRST, [generation] { settle(generation, 0, std::nullopt); });
}

void begin_minimize(State& s, Wid wid) {
  s.model.apply(ev::Minimized{wid});
  if (!s.minimizing.insert(wid).second || s.border_target != wid) return;
  s.border_held = true;
  const uint64_t generation = ++s.border_generation;
  fade(s, s.settings.borderFadeMs);
  sys::main_queue().post_after(std::chrono::milliseconds(s.settings.borderFadeMs), [generation] {
    with_state([generation](State& st) {
      if (st.border_generation != generation) return;
      st.border_held = false;
      update(st);
    });
  });
  sys::main_queue().post_after(MINIMIZE_CHECK, [wid] {
    with_state([wid](State& st) {
      if (!st.minimizing.contains(wid) || !listed(ws::windows(ws::ON_SCREEN, true), wid)) return;
      st.minimizing.erase(wid);
      st.model.apply(ev::Deminimized{wid});
      update(st);
    });
  });
}

void begin_close(State& s, Wid wid) {
  if (s.border_target != wid) {
    log::log(fmt::format("border: close signal for non-target wid={} target={}", wid, some(s.border_target)));
    return;
  }
  if (!s.closing.insert(wid).second) return;
  log::log(fmt::format("border: closing target wid={}", wid));
  clear_border(s);
  sys::main_queue().post_after(CLOSE_CHECK, [wid] { confirm_close(wid, 0); });
}

void on_system_window_event(State& s, bool created, Wid wid) {
  if (!s.settings.border) return;
  if (created) s.gone.erase(wid);
  else mark_window_destroyed(s, wid);
  if ((created && ws::window_manager_window(wid)) || (!created && s.overlay_windows.contains(wid))) {
    const uint64_t generation = ++s.overlay_generation;
    sys::main_queue().post_after(SYSTEM_EVENT_DELAY,
                                 [generation] { overlay_poll(generation, OVERLAY_POLLS, true, false); });
    return;
  }
  sys::main_queue().post_after(SYSTEM_EVENT_DELAY, [] { with_state(update); });
}

}  // namespace mirvex::border
