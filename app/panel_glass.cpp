// The panel's material: the glass where the window manager blurs the backdrop, else the
// classic material, opaque when nothing composites the window.
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <chrono>

#include "app/panel.h"
#include "app/native_id.h"
#include "core/glass.h"

namespace mirvex {

void Panel::apply_glass() {
  const Wid wid = native_id(*window_);
  glass_tint_ = glass::tint(glass_hooks_.tint ? glass_hooks_.tint() : std::nullopt);
  const bool want = look_->liquidGlass && composited_ && glass_hooks_.blur;
  if (!want) {
    if (blur_asked_) glass_hooks_.blur(wid, {});
    blur_asked_ = glass_on_ = false;
    return;
  }
  // The blur follows the rounded shape, so the clear corners stay clear.
  const double dpr = window_->devicePixelRatioF();
  const Rect& w = frames_.window;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, w.w * dpr, w.h * dpr), look_->corner * dpr, look_->corner * dpr);
  std::vector<Rect> region;
  for (const QRect& r : QRegion(shape.toFillPolygon().toPolygon())) {
    region.push_back(Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())});
  }
  blur_asked_ = true;
  glass_on_ = glass_hooks_.blur(wid, region);
}

void Panel::retune_glass(uint64_t generation) {
  if (generation != generation_ || !shown_ || !glass_on_) return;
  const double target = glass::tint(glass_hooks_.tint ? glass_hooks_.tint() : std::nullopt);
  const double next = glass::smooth(glass_tint_, target);
  if (next == glass_tint_) return;
  glass_tint_ = next;
  window_->update();
  // A fifth of the way each frame, the preference read again each time, until it arrives.
  if (next != target) {
    QTimer::singleShot(std::chrono::milliseconds(16), window_.get(), [this, generation] { retune_glass(generation); });
  }
}

QColor Panel::material(const QColor& classic) const {
  if (glass_on_) {
    const glass::Fill f = glass::fill(glass::tune(dark(), glass_tint_));
    return QColor::fromRgbF(float(f.grey), float(f.grey), float(f.grey), float(f.alpha));
  }
  QColor c = classic;
  if (!composited_) c.setAlpha(255);  // nothing blends it: an opaque colour, not a darkened one
  return c;
}

}  // namespace mirvex
