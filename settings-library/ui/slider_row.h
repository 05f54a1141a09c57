// A slider over a stepped number preference with the value's text beside it. The slider moves
// in whole steps between `low` and `high`; every move stores the value through the binding.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "model/store.h"

class QLabel;
class QSlider;

namespace mirvex::lib {

class SliderRow : public QWidget {
  Q_OBJECT
 public:
  SliderRow(const QString& title, Binding<double> value, double low, double high, double step,
            std::function<std::string(double)> format, QWidget* parent = nullptr);

  QSlider* slider() const { return slider_; }
  QString text() const;
  // Shows the stored value (clamped into the range) without writing it.
  void refresh();

 private:
  double value_at(int position) const { return low_ + position * step_; }
  void show_text(double value);

  Binding<double> value_;
  double low_, step_;
  std::function<std::string(double)> format_;
  QSlider* slider_;
  QLabel* text_;
};

}  // namespace mirvex::lib
