#include "ui/switcher_preview.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <algorithm>

#include "ui/program.h"

namespace mirvex::lib {

SwitcherPreview::SwitcherPreview(int32_t style, QSize most, QWidget* parent) : QGraphicsView(parent) {
  setMaximumSize(most);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet("background: transparent");
  setAttribute(Qt::WA_TransparentForMouseEvents);  // a picture of the switcher, not a control
  setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  auto* scene = new QGraphicsScene(this);
  setScene(scene);
  if (auto provider = program::preview_provider()) view_ = static_cast<QWidget*>(provider(style));
  if (view_) {
    view_->setAttribute(Qt::WA_TranslucentBackground);
    scene->addWidget(view_)->setPos(0, 0);
    scene->setSceneRect(QRectF(QPointF(0, 0), QSizeF(view_->size())));
  }
}

void SwitcherPreview::resizeEvent(QResizeEvent* e) {
  QGraphicsView::resizeEvent(e);
  fit();
}

void SwitcherPreview::fit() {
  if (!view_ || view_->width() <= 0 || view_->height() <= 0) return;
  const double scale =
      std::min({1.0, double(viewport()->width()) / view_->width(), double(viewport()->height()) / view_->height()});
  resetTransform();
  this->scale(scale, scale);
  centerOn(view_->width() / 2.0, view_->height() / 2.0);
}

}  // namespace mirvex::lib
