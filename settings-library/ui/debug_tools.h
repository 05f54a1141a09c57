// The debug channel's longer tools, run as main-thread steps with timed waits between them:
// the scripted switcher sequence (with the window manager's switcher or the program's), the
// comparison of the two over colour bands, pictures of every first-run page, and a click on
// the program's status item. Each logs one line when it has finished ("debug: NAME done").
#pragma once

namespace mirvex::lib::debug {

inline constexpr const char* NATIVE_DIR = "/tmp/mirvex-native";
inline constexpr const char* COMPARE_DIR = "/tmp/mirvex-compare";
inline constexpr const char* ONBOARDING_DIR = "/tmp/mirvex-onboarding";
// The property of the application object under which the program publishes its status item
// (a QSystemTrayIcon): the library cannot see the tray among its windows.
inline constexpr const char* STATUS_ITEM_PROPERTY = "mirvexStatusItem";

// Into NATIVE_DIR: the first shortcut turned off (`native`: the window manager's switcher
// answers) or on (the program's), then its hold key held while Tab, Tab, Shift-Tab, Right,
// Down and Escape are typed, recording after each step the windows on the screen
// ("N-name.txt") and the screen ("N-name.png") or, for the program's, its panel
// ("N-name-own.png", "N-name-own.txt"). The shortcut's switch is put back at the end.
void switcher_sequence(bool native);
// Into COMPARE_DIR: over a window of colour bands covering the screen, the switcher opened
// once with the first shortcut off ("native.png") and once with it on ("own.png").
void compare();
// Into ONBOARDING_DIR: every first-run page drawn off screen ("step-N.png"), without touching
// the stored progress of the real flow.
void onboarding_shots();
// Clicks the program's status item, as the user would; logs when there is none shown.
void click_status_item();

}  // namespace mirvex::lib::debug
