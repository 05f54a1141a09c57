// The focus border's window: an outline, optionally with a soft glow, drawn round the window
// that has focus, in one borderless window that never takes input and is kept directly below
// the target window. With a compositing manager the window is translucent and carries the
// glow and a fade; without one the outline band is cut out of the window with a shape (a
// translucent window would show black) and the glow is left out. The orchestration
// (app/border) decides when to show, follow or hide it.
#pragma once

#include <QVariantAnimation>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/model.h"
#include "core/settings.h"
#include "core/types.h"

class QWidget;

namespace mirvex::border {

inline constexpr double GLOW_MARGIN = 20;     // points beyond the stroke that carry the glow
inline constexpr double DEFAULT_RADIUS = 10;  // a window whose corner radius is not known

// Where the border's pieces go, in window-server coordinates (top-left origin).
struct Geometry {
  Rect outline;  // the window's bounds widened by the margin and the stroke
  Rect frame;    // the border window: the outline clipped to the screen holding most of it
  Rect box;      // the stroke's outer edge (the window's bounds widened by the stroke)
  double margin = 0;
  bool operator==(const Geometry&) const = default;
};

// `usable`: each screen's region in window-server coordinates (its frame across, from the top
// of its visible frame to its bottom, so a menu bar is left out), in the system's order.
Geometry geometry(const Rect& bounds, const std::vector<Rect>& usable, int border_width, bool glow);

// The window-server notifications the border asks for, and the application's callbacks for
// them (main thread).
struct Callbacks {
  std::function<void(Wid)> closed;                       // 804
  std::function<void(Wid)> moved;                        // 806, 807
  std::function<void(Wid)> reordered;                    // 808, 811
  std::function<void(bool created, Wid)> system_window;  // 1325, 1326
};

class BorderView;

class BorderWindow {
 public:
  // Main thread only ("Border must be created on the main thread"). Registers the callbacks
  // with the window server for the life of the process.
  explicit BorderWindow(Callbacks callbacks);
  ~BorderWindow();
  BorderWindow(const BorderWindow&) = delete;
  BorderWindow& operator=(const BorderWindow&) = delete;

  // Outlines `info`'s window, or orders the border out when given none. A new target fades
  // in over `borderFadeMs`; the same target again only moves and is ordered below it again.
  void show(const std::optional<WindowInfo>& info, const Settings& settings);
  void fade_out(int ms);
  void order_out();
  // Asks for notifications about exactly these windows (nothing when the list is unchanged).
  void watch(const std::vector<Wid>& wids);
  std::optional<Rect> bounds() const { return bounds_; }
  Wid own() const;
  QWidget* widget() const;

 private:
  void make_window(bool translucent);
  void fade_to(double opacity, int ms);

  std::unique_ptr<BorderView> view_;
  QVariantAnimation fade_;
  bool translucent_ = false;
  bool visible_ = false;
  std::optional<Wid> target_;
  std::optional<Rect> bounds_;
  std::vector<Wid> watched_;
  struct Radius {
    Wid wid = 0;
    Pid pid = 0;
    double w = 0, h = 0, radius = 0;
  };
  std::optional<Radius> radius_;
};

}  // namespace mirvex::border
