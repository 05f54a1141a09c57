// The restore guards: whatever way the process ends, the system's own ⌘Tab and ⌘⇧Tab come
// back on, and on a normal exit the hyper key's mapping is removed too. Part of the input
// layer (app/input.h), which switches the system ⌘Tab off while a trigger owns it.
#pragma once

#include <string>
#include <vector>

namespace mirvex::input {

// Once, at start-up, on the main thread, after the system port is installed (the backend
// must outlive the process's exit handlers): `restore` at normal exit; `on_signal` for
// SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGILL and SIGTRAP (a signal
// the process was started ignoring stays ignored); and the fatal-error paths (`sys::stop`'s
// hook, the terminate handler) re-enable the system switcher before they go on.
void install_restore_guards();

// Enables symbolic hot keys 1 and 2, puts back the desktop's own bindings the switcher turned
// off (app/takeover.h) and removes the hyper mapping when one was made. Runs its work once,
// however often it is called.
void restore();

// Any thread, async-signal-safe: whether the desktop's settings hold bindings the switcher
// turned off. While they do, an abnormal end (a signal, a fatal error) runs the restore
// command and waits for it (at most 5 s) before it goes on: talking to the desktop's settings
// services cannot be done safely from a signal handler, a process of its own can.
void set_desktop_taken(bool taken);
// The restore command, argv[0] being the program's path; by default this program with
// "--restore" (taken from /proc/self/exe at install time). Main thread, before anything is
// taken.
void set_restore_command(std::vector<std::string> argv);

// Async-signal-safe: enables symbolic hot keys 1 and 2 through the function resolved at
// install time, puts back the signal's previous disposition (the default action, unless
// something was installed before the guards) and raises the signal again.
void on_signal(int sig);

}  // namespace mirvex::input
