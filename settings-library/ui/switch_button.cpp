#include "ui/switch_button.h"

#include <QPainter>

namespace mirvex::lib {

namespace {
constexpr int WIDTH = 38, HEIGHT = 22, INSET = 2, MARGIN = 3;  // the margin holds the focus ring
}

SwitchButton::SwitchButton(const QString& accessible_name, QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(accessible_name);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const { return {WIDTH + 2 * MARGIN, HEIGHT + 2 * MARGIN}; }

void SwitchButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(MARGIN, MARGIN, WIDTH, HEIGHT);
  const QPalette& pal = palette();
  QColor on = pal.color(QPalette::Highlight), off = pal.color(QPalette::Mid);
  if (!isEnabled()) {
    on.setAlphaF(0.4);
    off.setAlphaF(0.4);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? on : off);
  p.drawRoundedRect(track, HEIGHT / 2.0, HEIGHT / 2.0);
  const double knob = HEIGHT - 2 * INSET;
  const double x = isChecked() ? track.right() - INSET - knob : track.left() + INSET;
  p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
  p.drawEllipse(QRectF(x, track.top() + INSET, knob, knob));
  if (hasFocus()) {
    QPen ring(pal.color(QPalette::Highlight), 2);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), HEIGHT / 2.0 + 2, HEIGHT / 2.0 + 2);
  }
}

}  // namespace mirvex::lib
