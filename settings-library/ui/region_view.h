// The look editor's region: a screen-sized window over the program's switcher panel in which
// the panel's rectangle is dragged to a new place and resized by its edges and corners. While a
// drag runs it calls the program's live-layout function so the panel follows at once; on
// release it stores the result (in thousandths of the region) through the Store. Clicks away
// from the rectangle pass through to the windows below.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "model/region_drag.h"

namespace mirvex::lib {

// The program's switcher panel among the process's windows ("mirvex-panel"), when it is visible.
QWidget* switcher_panel();
// The same, shown or not (the program makes it once and keeps it).
QWidget* switcher_panel_window();

// The key prefix of the effective style of the edited look: the slot's own style when it has
// one, else the shared style ("titles", "appIcons", "thumbnails").
const char* style_prefix(std::optional<int> slot);

class RegionView : public QWidget {
 public:
  // Covers `area` (global coordinates); `composited` chooses a translucent region over the
  // panel, else an opaque one drawing a dimmed picture of the desktop and the panel itself.
  RegionView(QRect area, std::optional<int> slot, bool composited);
  ~RegionView() override;

  void set_slot(std::optional<int> slot) { slot_ = slot; }
  // The panel's rectangle taken from the switcher panel again (not during a drag).
  void follow();
  QRectF rect_in_view() const;
  region::Live live() const { return live_; }
  bool dragging() const { return drag_.has_value(); }
  // Called after the switcher panel moved, was resized, shown (true) or hidden.
  std::function<void(bool shown)> on_panel_event;
  // Runs a drag of `handle` by (dx, dy) points (y downwards) in steps, as a pointer would,
  // calling `step` after each with its number and the pointer; `done` after the release.
  void scripted_drag(region::Handle handle, int dx, int dy, std::function<void(int step, QPointF pointer)> step,
                     std::function<void()> done);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Drag {
    region::Handle handle;
    Rect start;
    QPointF from;
  };
  region::Size view_size() const { return {double(width()), double(height())}; }
  void watch_panel();
  void set_cursor_for(QPointF p);
  void update_input_area();
  void store(const region::Live& sent);

  std::optional<int> slot_;
  bool composited_;
  QImage backdrop_;  // the desktop when the region opened (uncomposited only)
  Rect rect_;
  std::optional<Drag> drag_;
  region::Live live_;
  std::optional<double> guide_x_, guide_y_;
  QPointer<QWidget> panel_;
  bool grabbing_ = false;  // drawing the panel's picture
  size_t store_observer_ = 0;
};

}  // namespace mirvex::lib
