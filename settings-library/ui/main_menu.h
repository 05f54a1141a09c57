// The main menu, as the settings window's menu bar: "mirvex" (Check for Updates… while an
// updater runs, Close Window, Quit mirvex) and "Edit" (the standard editing commands, sent to
// the focused widget).
#pragma once

class QMainWindow;

namespace mirvex::lib {

// Fills the window's menu bar when it is still empty.
void install_main_menu(QMainWindow& window);

}  // namespace mirvex::lib
