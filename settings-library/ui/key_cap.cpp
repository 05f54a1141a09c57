#include "ui/key_cap.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionButton>

namespace mirvex::lib {

namespace {

constexpr int SMALL_HEIGHT = 20, BIG_HEIGHT = 36;

// The cap's face and edge on this palette: a raised key, lighter than the background.
void draw_cap(QPainter& p, const QRectF& r, const QPalette& pal, double radius) {
  const bool dark = pal.color(QPalette::Window).lightnessF() < 0.5;
  const QColor face = dark ? QColor(0x4A, 0x4A, 0x4E) : QColor(0xFF, 0xFF, 0xFF);
  const QColor edge = dark ? QColor(0x22, 0x22, 0x25) : QColor(0xC4, 0xC4, 0xC8);
  p.setPen(Qt::NoPen);
  p.setBrush(edge);
  p.drawRoundedRect(r, radius, radius);
  p.setBrush(face);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -1.5), radius, radius);
}

}  // namespace

KeyCap::KeyCap(const QString& text, Size size, QWidget* parent) : QWidget(parent), text_(text), size_(size) {
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeyCap::setOpacity(double opacity) {
  opacity_ = opacity;
  update();
}

QFont KeyCap::cap_font() const {
  QFont f = font();
  f.setPixelSize(size_ == Size::big ? 17 : 11);
  f.setWeight(size_ == Size::big ? QFont::Medium : QFont::Normal);
  return f;
}

QSize KeyCap::sizeHint() const {
  const int h = size_ == Size::big ? BIG_HEIGHT : SMALL_HEIGHT;
  const int text_w = QFontMetrics(cap_font()).horizontalAdvance(text_);
  return {std::max(h, text_w + (size_ == Size::big ? 20 : 10)), h};
}

void KeyCap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity_);
  draw_cap(p, QRectF(rect()), palette(), size_ == Size::big ? 7 : 4);
  p.setPen(palette().color(QPalette::WindowText));
  p.setFont(cap_font());
  p.drawText(QRectF(rect()).adjusted(0, 0, 0, -1), Qt::AlignCenter, text_);
}

KeyCap* SmallKeyCap(const QString& text, QWidget* parent) { return new KeyCap(text, KeyCap::Size::small, parent); }
KeyCap* BigKeyCap(const QString& text, QWidget* parent) { return new KeyCap(text, KeyCap::Size::big, parent); }

void set_caps(QHBoxLayout* row, const std::vector<std::string>& texts, KeyCap::Size size, double opacity) {
  while (QLayoutItem* item = row->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const std::string& t : texts) {
    auto* cap = new KeyCap(QString::fromStdString(t), size);
    cap->setOpacity(opacity);
    row->addWidget(cap);
  }
}

FooterButton::FooterButton(const QString& title, const QString& key, std::function<void()> action, QWidget* parent)
    : QPushButton(title, parent), key_(key) {
  setFocusPolicy(Qt::NoFocus);  // the recorder takes every key; the buttons are for the pointer
  setAccessibleName(title);
  connect(this, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize FooterButton::sizeHint() const {
  const QSize base = QPushButton::sizeHint();
  QFont f = font();
  f.setPixelSize(10);
  return {base.width() + QFontMetrics(f).horizontalAdvance(key_) + 14, std::max(base.height(), 26)};
}

void FooterButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  opt.text.clear();
  style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
  QFont f = font();
  f.setPixelSize(10);
  const int key_w = QFontMetrics(f).horizontalAdvance(key_) + 8;
  const int title_w = fontMetrics().horizontalAdvance(text());
  const int total = title_w + 6 + key_w;
  const int x = (width() - total) / 2;
  p.setPen(palette().color(QPalette::ButtonText));
  p.drawText(QRect(x, 0, title_w, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  const QRectF cap(x + title_w + 6, (height() - 16) / 2.0, key_w, 16);
  draw_cap(p, cap, palette(), 3);
  p.setFont(f);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(cap.adjusted(0, 0, 0, -1), Qt::AlignCenter, key_);
}

}  // namespace mirvex::lib
