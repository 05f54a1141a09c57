// The window-server number of a top-level widget's window as it is on the screen. Qt may replace
// the native window when the widget is first shown (seen on Xvfb with openbox), and
// QWidget::winId() then still names the destroyed one: the window handle's id is current.
#pragma once

#include <QWidget>
#include <QWindow>

#include "core/types.h"

namespace mirvex {

// The window handle's id; before there is a handle, winId(), which creates the native window.
inline Wid native_id(QWidget& widget) {
  QWindow* handle = widget.windowHandle();
  return static_cast<Wid>(handle ? handle->winId() : widget.winId());
}

}  // namespace mirvex
