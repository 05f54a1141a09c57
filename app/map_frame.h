// A window's first frame given to the window server before the window is mapped: set as the
// native window's background, the server draws it as part of the map, so the window never
// shows empty. X11 through Qt's native interface; on other platforms nothing is done and the
// caller paints after the map as usual.
#pragma once

#include <QImage>
#include <QWidget>

namespace mirvex {

// Whether the platform and the visual of `window`'s native window (which must exist) allow it.
bool map_frame_possible(QWidget& window);

// Sets `frame` (ARGB32 premultiplied, the window's size in device pixels) as the background of
// `window`'s native window, which must not be mapped. False when it is not possible; nothing is
// changed then.
bool set_map_frame(QWidget& window, const QImage& frame);

// Returns the window's background to none once it is mapped, so later exposes and resizes do
// not draw the old frame (the widget paints them).
void clear_map_frame(QWidget& window);

}  // namespace mirvex
