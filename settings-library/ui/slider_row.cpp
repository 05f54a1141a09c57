#include "ui/slider_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "ui/utf8.h"

namespace mirvex::lib {

SliderRow::SliderRow(const QString& title, Binding<double> value, double low, double high, double step,
                     std::function<std::string(double)> format, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), low_(low), step_(step), format_(std::move(format)) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, static_cast<int>(std::lround((high - low) / step)));
  slider_->setMinimumWidth(160);
  slider_->setAccessibleName(title);
  text_ = new QLabel(this);
  text_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Wide enough for the longest value text, so the slider does not move as the text changes.
  const QFontMetrics fm(text_->font());
  text_->setMinimumWidth(std::max(fm.horizontalAdvance(qs(format_(high))), fm.horizontalAdvance(qs(format_(low)))) + 4);
  line->addWidget(slider_, 1);
  line->addWidget(text_);
  setAccessibleName(title);
  connect(slider_, &QSlider::valueChanged, this, [this](int position) {
    const double v = value_at(position);
    show_text(v);
    value_.set(v);
  });
  refresh();
}

QString SliderRow::text() const { return text_->text(); }

void SliderRow::show_text(double value) {
  text_->setText(qs(format_(value)));
  slider_->setAccessibleDescription(text_->text());
}

void SliderRow::refresh() {
  const double v = value_.get();
  const int position = std::clamp(static_cast<int>(std::lround((v - low_) / step_)), 0, slider_->maximum());
  const QSignalBlocker quiet(slider_);
  slider_->setValue(position);
  show_text(value_at(position));
}

}  // namespace mirvex::lib
