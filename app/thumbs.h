// Window images for the switcher: which windows to capture, how large and when — on a summon,
// when the selection moves, and in the background while the user is active, so that the panel
// opens with fresh pictures — and where arriving images go (the panel's items, the image
// beside a titles list, the large preview). Two caches keyed by window: item images, kept for
// the application's life, and full-size previews, the summon's fresh captures. Requests are
// throttled per window and kind. Main thread only, inside the State.
#pragma once

#include <QImage>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "app/preview.h"
#include "app/state.h"
#include "core/settings.h"

namespace mirvex {

inline constexpr auto CAPTURE_THROTTLE = std::chrono::seconds(2);
inline constexpr auto BACKGROUND_TICK = std::chrono::seconds(5);
inline constexpr double ACTIVE_WITHIN_SECONDS = 5;
inline constexpr double ITEM_IMAGE_MAX_WIDTH = 480;

enum class ImageKind : int { Item = 0, Preview = 1 };

struct Thumbs {
  std::unordered_map<Wid, QImage> items;                   // latest item image of each window
  std::unordered_map<Wid, QImage> previews;                // latest full-size image, this summon's
  std::map<std::pair<Wid, ImageKind>, Instant> requested;  // the throttle's log
};

// The item-image width a look asks for (points): Thumbnails round(scale × 160, 220 or 300 by
// size class), a titles list with its image beside it 360; 0 when the look shows no images.
double item_width(const Look& look);

// The width (pixels) an item image of `x` points is captured at: twice the points for the
// densest screens, at most 480, and no more than the screens' own density needs — on a screen of
// one pixel per point a thumbnail taken at twice its size would be scaled down again for every
// drawing and take four times the memory in the cache.
double item_capture_width(double x, double density);

// The screen-recording permission, asked once and kept for the process's life.
bool capture_allowed(State& state);

// After a summon showed the panel (`all`) or the selection moved: item images of every
// listed window (Thumbnails, `all`) or of the selection, and previews of the selection and
// its two neighbours, each window at most once per kind every 2 s.
void request_captures(State& state, bool all);
// Sinks: item images for the cache, the panel and the preview; full-size previews for the
// summon (dropped without one).
void on_thumb(State& state, Wid wid, QImage image);
void on_shot(State& state, Wid wid, QImage image);
// The image the preview of `wid` shows: this summon's fresh capture, else the item image;
// null for none.
QImage preview_image(const State& state, Wid wid);
// The item image of `wid` (null for none), for rows being built.
QImage item_image(const State& state, Wid wid);
// A summon ended: its fresh previews are released.
void drop_previews(State& state);

// Shows, blanks or hides the large preview for the selection: wanted with `preview` on, more
// than one row, the panel visible and a look that is not a titles list with its image beside
// it; the image is this summon's fresh capture, else the item image, else it shows blank.
void show_preview(State& state);
// Connects the preview to the port and the capture state: motion, compositing, screens,
// corner radii, the desktop pictures and stacking below the panel.
void connect_preview(Preview& preview, std::weak_ptr<capture::Capture> capture, std::weak_ptr<Panel> panel);

// Whether background capture is wanted: the setting, a look that shows item images (shortcut
// 0, empty list) and the permission.
bool wants_background(State& state);
// One background pass: fresh content and model, images of every window of a fixed filter
// (visible Spaces, minimised and hidden included), without the throttle.
void background_capture(State& state);
// The background tick (every 5 s): runs a pass while the user was active in the last 5 s and
// no session is open; stops (clearing the flag) once the user is idle or it is not wanted.
void background_tick(State& state);

// At launch: lays the panel out once with shortcut 0's rows (cached images included).
size_t warm(State& state);
// Drops images and throttle entries of windows the model no longer holds.
void evict(State& state);

}  // namespace mirvex
