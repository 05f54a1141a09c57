// The slide of a list that changed under the open panel (a window closed, a refresh): the rows
// that stay move from where they were drawn to their new frames and the window to its new
// frame, together over 0.24 s on the standard curve. Rows are matched by their key; a new row
// is drawn at its new place in the moving list. While the slide runs everything moves, so the
// whole window is repainted each frame and nothing is drawn into the kept pieces.
#include <QPainterPath>

#include "app/panel.h"

namespace mirvex {

namespace {

QRectF mix(const QRectF& a, const QRectF& b, double k) {
  return QRectF(a.x() + (b.x() - a.x()) * k, a.y() + (b.y() - a.y()) * k, a.width() + (b.width() - a.width()) * k,
                a.height() + (b.height() - a.height()) * k);
}

QRectF frame_of(const Rect& r) { return QRectF(r.x, r.y, r.w, r.h); }

// Where the window and the rows view stand for a frame of the layout: whole pixels, as Qt places them.
QRect placed(const QRectF& r) { return QRect(int(r.x()), int(r.y()), int(r.width()), int(r.height())); }

}  // namespace

Panel::Slide Panel::drawn_now() const {
  Slide s;
  s.window = slide_ ? window_now_ : frame_of(frames_.window);
  s.scroll = QRectF(rows_view_->geometry());
  // From the rows view's coordinates to the window's.
  const QPointF shift = QPointF(rows_view_->pos()) - rows_view_->origin;
  for (size_t i = 0; i < frames_.items.size() && i < images_.size(); ++i) {
    if (images_[i].key == 0) continue;
    s.rows.emplace(images_[i].key, slide_transform(i).mapRect(frame_of(frames_.items[i].item)).translated(shift));
  }
  return s;
}

void Panel::start_slide(Slide from) {
  slide_ = std::move(from);
  motion_->slide();
  place_slide();
}

void Panel::place_slide() {
  if (!slide_) return;
  const double k = motion_->slide_progress();
  const QRectF window = mix(slide_->window, frame_of(frames_.window), k);
  const QRectF scroll = mix(slide_->scroll, QRectF(frame_of(frames_.scroll).toRect()), k);
  if (!motion_->sliding()) slide_.reset();  // landed: the layout's own frames from here on
  window_now_ = window;
  window_->setGeometry(placed(window));
  shape_window(window.size());
  rows_view_->setGeometry(slide_ ? placed(scroll) : frame_of(frames_.scroll).toRect());
  rows_view_->update();
  window_->update();
}

QTransform Panel::slide_transform(size_t i) const {
  if (!slide_ || i >= images_.size() || i >= frames_.items.size()) return {};
  const auto was = slide_->rows.find(images_[i].key);
  if (images_[i].key == 0 || was == slide_->rows.end()) return {};
  const QRectF r = frame_of(frames_.items[i].item);
  if (r.isEmpty()) return {};
  // Both frames in window coordinates, the new one where the rows view will rest.
  const QPointF origin = rows_view_->origin;
  const QRectF now = r.translated(QPointF(frame_of(frames_.scroll).toRect().topLeft()) - origin);
  const QRectF at = mix(was->second, now, motion_->slide_progress()).translated(origin - QPointF(rows_view_->pos()));
  QTransform t;
  t.translate(at.x(), at.y());
  t.scale(at.width() / r.width(), at.height() / r.height());
  t.translate(-r.x(), -r.y());
  return t;
}

void Panel::shape_window(QSizeF size) {
  if (composited_) {
    window_->clearMask();
    return;
  }
  QPainterPath shape;
  shape.addRoundedRect(QRectF(QPointF(0, 0), size), look_->corner, look_->corner);
  window_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

}  // namespace mirvex
