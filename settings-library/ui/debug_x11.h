// What the debug tools ask of the X server: keys pressed and released as the keyboard would
// (XTest, so the program's grabs and the window manager's see them), and the windows on the
// screen. Nothing off X11.
#pragma once

#include <QStringList>
#include <cstdint>

namespace mirvex::lib::x11 {

// Presses (`down`) or releases the key that types `keysym`; false off X11 or when no key of
// the keyboard map types it.
bool fake_key(uint32_t keysym, bool down);
// The mapped children of the root, top first, one line each: the name, the frame, and
// " override-redirect" for windows no window manager handles (switchers, menus, tooltips).
QStringList windows_on_screen();

}  // namespace mirvex::lib::x11
