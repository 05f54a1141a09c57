// Per-app hotkeys and system commands. A hotkey's target is an application (by bundle
// identifier), a URL, or a built-in system command ("system:<name>"). For an application the
// hotkey launches it when it is not running, brings its window forward, hides it when it is
// already in front with its only window showing, and, with several windows, opens the switcher
// on that application's windows so that repeated presses step through them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/state.h"
#include "core/switcher.h"

namespace mirvex {

// Main thread: runs the target of the app hotkey at `position` of the settings' list;
// positions past its end do nothing.
void app_hotkey(size_t position);
void app_hotkey(State& state, size_t position);

// The entries of an application that runs as the processes `pids` (usually one; the first
// names it): a snapshot, then the first trigger slot's list with every filter open (all
// Spaces, all screens, minimised, hidden and full-screen windows, every app), kept to those
// processes' entries; each paired with its application's name.
std::vector<Item> app_entries(State& state, const std::vector<Pid>& pids);

// The switcher's builder for an app-hotkey slot: the entries the hotkey just listed, or, for a
// later refresh of the same session, that application's entries afresh.
std::vector<Item> app_hotkey_items(State& state);

// Runs the system command `name` (the text after "system:"); an unknown name is logged.
void system_command(std::string_view name);
// One of the commands over all running applications: "unhideall", "hideothers",
// "quitothers", "quitall", "restartfront".
void apps_command(std::string_view name);
// A media key press and release (16 play/pause, 17 next track, 18 previous track).
void media_key(int key);
void lock_screen();
void show_desktop();
// Starts a program with its arguments; its end is awaited off the main thread. False (and
// logged) when it cannot be started.
bool spawn(const std::string& program, const std::vector<std::string>& args);

}  // namespace mirvex
