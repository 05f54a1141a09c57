// The focus border's orchestration: when the outline round the front window is shown, held
// while windows move, hidden for a minimise or a close the application started, and brought
// back. It decides; the border window (the `border_show`, `border_fade_out`, `border_watch`,
// `border_order_out` hooks) draws. Main thread only; every timer re-checks on firing that it
// is still current (the border generation, the minimizing and closing sets).
#pragma once

#include <chrono>
#include <vector>

#include "app/state.h"
#include "core/model.h"

namespace mirvex::border {

inline constexpr auto SETTLE_FIRST = std::chrono::milliseconds(120);  // after a hold; also the Expose wait
inline constexpr auto SETTLE_NEXT = std::chrono::milliseconds(50);
inline constexpr int SETTLE_LAST_SAMPLE = 200;  // releases the hold whatever the frames
inline constexpr auto MINIMIZE_CHECK = std::chrono::milliseconds(1500);
inline constexpr auto CLOSE_CHECK = std::chrono::milliseconds(50);
inline constexpr int CLOSE_ATTEMPTS = 60;
inline constexpr auto SYSTEM_EVENT_DELAY = std::chrono::milliseconds(75);
inline constexpr int OVERLAY_POLLS = 8;
inline constexpr int MIN_FADE_OUT_MS = 200;  // when the border is turned off

// Shows the border on the first candidate, or hides it: faded out when the setting is off (or
// the first-run guide has not reached its border step), ordered out while held, during Expose,
// while the settings window shows or a Mission Control overlay is up.
void update(State& state);

// The on-screen windows of the front application the border may outline, best first: its
// focused window when it is the first layer-0 candidate or on another layer, then layer-0
// windows, then the rest, each group front to back. None when the setting is off, the
// application is hidden; never the border's own window or a window being minimised, closed or
// reported gone.
std::vector<WindowInfo> candidates(State& state);

// Hides the border while windows move and brings it back once two samples 50 ms apart agree
// and no mouse button is down (120 ms after the hold; 10 s at most).
void hold(State& state);

// The application starts minimising `wid`: `Minimized` applied, the window recorded; when the
// border outlines it, the border fades out, and a minimise that has not happened 1.5 s later
// is taken back.
void begin_minimize(State& state, Wid wid);

// The application starts closing the window the border outlines: the border is ordered out and
// the close is confirmed every 50 ms, 60 times at most; a window still on screen then gets
// the border back (or, no longer in the model, is suppressed as gone).
void begin_close(State& state, Wid wid);

// A window created or destroyed anywhere (main thread): the gone set, then the Mission Control
// watch or a border update 75 ms later. Only while the border setting is on.
void on_system_window_event(State& state, bool created, Wid wid);

}  // namespace mirvex::border
