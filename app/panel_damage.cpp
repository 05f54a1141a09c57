// What the panel repaints while something moves and the list stays: the places the moving
// things were drawn and are drawn now. A gliding highlight then costs a few items' drawing and
// a small flush per frame, not the whole list's (which, under load, is what stretched the gaps
// between frames). While the items appear or the list scrolls, everything moves and
// everything is repainted.
#include <QAbstractAnimation>
#include <algorithm>

#include "app/panel.h"

namespace mirvex {

namespace {

// Round the Thumbnails highlight its shadow reaches 6 points out and 4 further down.
constexpr double HIGHLIGHT_MARGIN = 12;
// Decorations over an item's edge (badges, chips, a hint), as the drawing's culling allows.
constexpr double OVERHANG = 24;

QRect in_view(const QRectF& rows, QPointF origin, double margin) {
  return rows.translated(-origin).adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

}  // namespace

QRegion Panel::item_region(size_t i) const {
  if (i >= frames_.items.size()) return {};
  const Rect& it = frames_.items[i].item;
  const double swell = (ICON_SWELL - 1) / 2 * std::max(it.w, it.h);
  return in_view(QRectF(it.x, it.y, it.w, it.h), rows_view_->origin, swell + OVERHANG);
}

QRegion Panel::motion_region() const {
  QRegion r;
  if (!look_) return r;
  const QPointF o = rows_view_->origin;
  if (const std::optional<QRectF> h = highlight()) r += in_view(*h, o, HIGHLIGHT_MARGIN);
  for (size_t i : motion_->swelling_items()) r += item_region(i);
  if (frames_.name_label && selected_ < rows_.size()) {
    const std::optional<size_t>& hov = rows_view_->hovered;
    r += in_view(name_label(hov && *hov < rows_.size() ? *hov : selected_).second, o, 2);
    if (const auto old = motion_->fading_name()) r += in_view(old->frame, o, 2);
  }
  return r;
}

void Panel::repaint_motion() {
  if (slide_) {
    place_slide();  // the window and every row move: all of it is repainted
    motion_painted_ = motion_region();
    return;
  }
  const QRegion now = motion_region();
  if (motion_->appearing() || scroll_anim_.state() == QAbstractAnimation::Running) {
    rows_view_->update();
  } else {
    rows_view_->update(now + motion_painted_);
  }
  motion_painted_ = now;
}

}  // namespace mirvex
