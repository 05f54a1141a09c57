#include "ui/pane_icon.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mirvex::lib {

namespace {

constexpr int SIDE = 20;     // points
constexpr double SCALE = 2;  // drawn at twice the density, for sharp screenshots

// Our own drawings of the pane symbols, in a 20 × 20 square.
void draw_symbol(QPainter& p, std::string_view symbol) {
  const QPen line(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(line);
  p.setBrush(Qt::NoBrush);
  if (symbol == "gearshape.fill") {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath gear;
    gear.setFillRule(Qt::WindingFill);  // the teeth overlap the body: one shape, no holes
    for (int i = 0; i < 8; ++i) {
      QPainterPath tooth;
      tooth.addRoundedRect(QRectF(-1.5, -7, 3, 4), 0.8, 0.8);
      gear.addPath(QTransform().translate(10, 10).rotate(i * 45).map(tooth));
    }
    gear.addEllipse(QPointF(10, 10), 5, 5);
    QPainterPath hole;
    hole.addEllipse(QPointF(10, 10), 2, 2);
    p.drawPath(gear.simplified().subtracted(hole));
  } else if (symbol == "rectangle.on.rectangle") {
    p.drawRoundedRect(QRectF(7, 5, 9, 7), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(4, 8, 9, 7), 1.5, 1.5);
  } else if (symbol == "command") {
    QFont f = p.font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 0, SIDE, SIDE), Qt::AlignCenter, QString::fromUtf8("\u2318"));
  } else if (symbol == "cursorarrow.click") {
    QPainterPath arrow;
    arrow.moveTo(8, 7);
    arrow.lineTo(8, 16);
    arrow.lineTo(10.5, 13.5);
    arrow.lineTo(12.5, 17);
    arrow.lineTo(14, 16.2);
    arrow.lineTo(12, 12.8);
    arrow.lineTo(15.5, 12.5);
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.drawLine(QPointF(5, 4), QPointF(6.2, 5.2));
    p.drawLine(QPointF(8, 3), QPointF(8, 4.5));
    p.drawLine(QPointF(4, 7), QPointF(5.5, 7));
  } else if (symbol == "macwindow") {
    p.drawRoundedRect(QRectF(4, 5, 12, 10), 1.5, 1.5);
    p.drawLine(QPointF(4, 8), QPointF(16, 8));
  } else if (symbol == "nosign") {
    p.drawEllipse(QPointF(10, 10), 6, 6);
    p.drawLine(QPointF(5.8, 14.2), QPointF(14.2, 5.8));
  }
}

}  // namespace

QIcon pane_icon(const PaneInfo& pane) {
  QImage img(QSize(SIDE, SIDE) * SCALE, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  img.setDevicePixelRatio(SCALE);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgb(pane.color));
  p.drawRoundedRect(QRectF(0, 0, SIDE, SIDE), 5, 5);
  draw_symbol(p, pane.symbol);
  p.end();
  return QIcon(QPixmap::fromImage(img));
}

}  // namespace mirvex::lib
