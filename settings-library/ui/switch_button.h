// A regular-size on/off switch: a checkable button drawn as a rounded track with a knob, in
// the palette's highlight colour when on. Space toggles it, like a check box.
#pragma once

#include <QAbstractButton>

namespace mirvex::lib {

class SwitchButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SwitchButton(const QString& accessible_name, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace mirvex::lib
