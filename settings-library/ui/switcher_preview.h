// The program's switcher panel shown inside the library's windows: the program hands over a
// function (mirvex_set_preview) that makes a new panel view (a QWidget) in a given style; the
// library owns the view it gets and scales it down to fit its place, never up.
#pragma once

#include <QGraphicsView>
#include <cstdint>

#include "mirvex_settings.h"

namespace mirvex::lib {

class SwitcherPreview : public QGraphicsView {
 public:
  // `style`: 0, 1, 2, or -1 for the strip of all applications. Empty without a provider, or
  // when it gives nothing.
  SwitcherPreview(int32_t style, QSize most, QWidget* parent = nullptr);
  bool empty() const { return !view_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void fit();
  QWidget* view_ = nullptr;  // owned by the scene's proxy
};

}  // namespace mirvex::lib
