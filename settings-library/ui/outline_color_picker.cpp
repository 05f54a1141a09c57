#include "ui/outline_color_picker.h"

#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include "core/settings.h"
#include "model/pane_values.h"
#include "ui/utf8.h"

namespace mirvex::lib {

namespace {

constexpr int SWATCH = 22;

QColor to_qcolor(const Color& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)); }

// A round swatch; a colour string that reads as no colour is drawn as an empty ring.
QIcon swatch_icon(std::string_view color, const QColor& ring) {
  QPixmap pm(SWATCH * 2, SWATCH * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QColor edge = ring;
  edge.setAlphaF(0.25);
  p.setPen(edge);
  const std::optional<Color> c = parse_color(color);
  p.setBrush(c ? QBrush(to_qcolor(*c)) : QBrush(Qt::NoBrush));
  p.drawEllipse(QRectF(1, 1, SWATCH - 2, SWATCH - 2));
  return QIcon(pm);
}

}  // namespace

OutlineColorPicker::OutlineColorPicker(Binding<std::string> color, QWidget* parent)
    : QToolButton(parent), color_(std::move(color)) {
  setAccessibleName("Outline color");
  setIconSize(QSize(SWATCH, SWATCH));
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setText("▾");  // opens the swatches
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QToolButton::clicked, this, &OutlineColorPicker::open_popup);
  refresh();
}

QFrame* OutlineColorPicker::popup() {
  if (popup_) return popup_;
  popup_ = new QFrame(this, Qt::Popup);
  popup_->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(popup_);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setSpacing(6);
  int column = 0;
  for (const Swatch& s : OUTLINE_SWATCHES) {
    auto* b = new QToolButton(popup_);
    b->setIcon(swatch_icon(s.color, palette().color(QPalette::Text)));
    b->setIconSize(QSize(SWATCH, SWATCH));
    b->setAutoRaise(true);
    b->setToolTip(qs(s.name));
    b->setAccessibleName(qs(s.name));
    b->setFocusPolicy(Qt::StrongFocus);
    connect(b, &QToolButton::clicked, this, [this, s] { choose(std::string(s.color)); });
    grid->addWidget(b, 0, column++);
  }
  auto* dropper = new QToolButton(popup_);
  dropper->setText("…");
  dropper->setIcon(QIcon::fromTheme("color-select-symbolic", QIcon::fromTheme("color-picker")));
  dropper->setToolTip("Pick a color from the screen");
  dropper->setAccessibleName("Pick a color from the screen");
  dropper->setAutoRaise(true);
  connect(dropper, &QToolButton::clicked, this, &OutlineColorPicker::sample);
  grid->addWidget(dropper, 0, column);
  return popup_;
}

void OutlineColorPicker::open_popup() {
  popup()->move(mapToGlobal(QPoint(0, height())));
  popup_->show();
  if (QWidget* first = popup_->findChild<QToolButton*>()) first->setFocus(Qt::PopupFocusReason);
}

void OutlineColorPicker::choose(const std::string& color) {
  if (popup_) popup_->hide();
  color_.set(color);
  refresh();
}

void OutlineColorPicker::sample() {
  if (popup_) popup_->hide();
  const std::optional<Color> now = parse_color(color_.get());
  const QColor picked = QColorDialog::getColor(now ? to_qcolor(*now) : QColor(Qt::white), window(), "Outline color",
                                               QColorDialog::ShowAlphaChannel);
  if (!picked.isValid()) return;  // cancelled
  choose(color_string(Color{picked.redF(), picked.greenF(), picked.blueF(), picked.alphaF()}));
}

void OutlineColorPicker::refresh() {
  const std::string color = color_.get();
  setIcon(swatch_icon(color, palette().color(QPalette::Text)));
  setAccessibleDescription(qs(color));
  setToolTip(qs(color));
}

}  // namespace mirvex::lib
