// The look editor's region arithmetic, without Qt: which handle a point grabs, where a drag
// puts the panel's rectangle (moves snap to guides; resizes keep minimum sizes), and the live
// values sent to the program, in thousandths of the region. Coordinates are the region's:
// origin top-left, y downwards; a handle's y names the bottom (-1) or top (1) edge.
#pragma once

#include <cstdint>
#include <optional>

#include "core/types.h"

namespace mirvex::lib::region {

inline constexpr double GRAB = 8;   // points round an edge that grab it
inline constexpr double SNAP = 10;  // a move snaps to a guide this close
inline constexpr double MIN_W = 120, MIN_H = 72;

struct Handle {
  int x = 0, y = 0;  // x: -1 left, 1 right; y: -1 bottom, 1 top; (0, 0) moves
  bool operator==(const Handle&) const = default;
};

struct Size {
  double w = 0, h = 0;
};

// The handle under `p`; nothing outside `rect` grown by GRAB.
std::optional<Handle> handle_at(const Rect& rect, Point p);
// The point a scripted drag of `h` starts from: the middle of its edge, corner or the centre.
Point handle_point(const Rect& rect, Handle h);

struct Dragged {
  Rect rect;
  std::optional<double> guide_x, guide_y;  // the guides a move snapped to
};
// The rectangle after dragging `h` by (dx, dy) from `start`, inside a view of `view`; a move
// snaps unless `snap` is false.
Dragged drag(const Rect& start, Handle h, double dx, double dy, Size view, bool snap);

// The values sent to the program: -1 for none.
struct Live {
  int32_t w = -1, h = -1, x = -1, y = -1;
  bool operator==(const Live&) const = default;
};
// The centre (and for a resize the size) of `rect` in thousandths of `view`.
Live live_values(const Rect& rect, Size view, bool resize);

}  // namespace mirvex::lib::region
