// What the look editor asks of the X server directly (xcb over Qt's own connection), and does
// without on other platforms: whether a compositing manager runs, the region's input shape, and
// the stacking of the editor's windows round the program's panel.
#pragma once

#include <QRect>

class QWidget;
struct xcb_connection_t;

namespace mirvex::lib::x11 {

// Qt's own connection to the X server, or null off X11.
xcb_connection_t* connection();

// True when translucent windows are composited: a compositing manager owns _NET_WM_CM_S<n>,
// or the platform is not X11 (its windows' alpha is honoured there).
bool compositing();
// Clicks reach `w` only inside `area` (its own coordinates); elsewhere they pass through to
// the windows below. Nothing off X11.
void set_input_area(QWidget* w, const QRect& area);
// Stacks the override-redirect `w` right below `above`'s top-level frame (managed by the window
// manager), or right below the override-redirect `above` itself.
void stack_below(QWidget* w, QWidget* above);

}  // namespace mirvex::lib::x11
