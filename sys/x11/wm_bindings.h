// The window manager's own bindings on the switcher's chords, changed through the desktop's
// settings interface and never in the window manager's files: xfwm4 through xfconf (the
// "xfce4-keyboard-shortcuts" channel, over D-Bus), Metacity, Mutter, Marco and Muffin through
// GSettings (their keybinding schemas). Window managers configured by files (openbox, fluxbox,
// IceWM, i3, KWin's shortcuts…) get advice instead: the line or setting the user changes.
// Settings are named "xfconf:<channel>:<property>" and "gsettings:<schema>:<key>"; values are
// GVariant texts with their types, so a value put back is exactly the one read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/port.h"

namespace mirvex::sys::x11 {

enum class Wm : uint8_t { Unknown, Xfwm4, Metacity, Mutter, Marco, Muffin, KWin, Openbox, Fluxbox, IceWM, I3 };

// The window manager from the name it publishes on its _NET_SUPPORTING_WM_CHECK window.
Wm wm_from_name(std::string_view name);
std::string_view wm_label(Wm wm);

// A GTK-style accelerator ("<Super>Tab", "<Shift><Alt>Above_Tab", "<Primary>space") as a chord;
// none for an accelerator with another modifier or a key the stored form has no code for.
std::optional<Chord> parse_accelerator(std::string_view accel);
// A chord as people write it on Linux: "Super+Shift+Tab".
std::string chord_words(const Chord& chord);

// The desktop's settings (session bus, GSettings); main thread.
DesktopBindings wm_plan(Wm wm, std::string_view name, const std::vector<Chord>& chords);
std::optional<std::optional<std::string>> wm_setting(std::string_view setting);
bool wm_setting_set(std::string_view setting, const std::optional<std::string>& value);
// What the user changes so that `chord` is free (the file and line, or the settings page).
std::string wm_advice(Wm wm, std::string_view name, const Chord& chord);
// Chords a window manager takes before any grab sees them although the grab succeeds.
std::vector<Chord> wm_swallowed(Wm wm, const std::vector<Chord>& chords);
// org.freedesktop.Notifications over the session bus; false when no service took it.
bool desktop_notify(std::string_view title, std::string_view body);

}  // namespace mirvex::sys::x11
