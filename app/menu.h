// The status item and the login item. The status item is a tray icon (StatusNotifierItem over
// D-Bus where the desktop has a watcher, the XEmbed tray otherwise) drawn from our own
// "rectangle.stack", with the tool tip "mirvex Settings"; a click opens the settings. The
// login item is the port's (an XDG autostart entry on X11).
#pragma once

#include <QIcon>

namespace mirvex::menu {

// Creates the status item, visible according to `visible` (the `menubarIcon` setting), and
// makes the program answer a reopen (a second launch) by opening the settings. Main thread
// only ("menu::install must run on the main thread").
void install(bool visible);
// Shows or hides the status item (after a settings change); nothing before `install`.
void set_visible(bool visible);
// Whether the status item exists and is visible.
bool visible();

// Opens the settings window (the item's click, a reopen).
void open_settings();

// The status item's image.
QIcon icon();

// Whether the program starts at login (registered, or waiting for approval).
bool login_on();
// Registers the login item when it is not on, otherwise unregisters it; a failure is logged
// as "launch at login: <why>".
void toggle_login();

}  // namespace mirvex::menu
