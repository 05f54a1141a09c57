/* The settings library's entry points: the only part of libmirvex_settings.so the program
 * sees. The program loads the library with dlopen and binds these by name; it includes
 * nothing else of the library, and the library nothing of the program.
 *
 * Every entry point takes and returns plain C types, runs synchronously, and must be called on
 * the main thread (the thread of the process's QApplication); a call from another thread stops
 * the process. The library calls the callbacks on the main thread too. */
#ifndef MIRVEX_SETTINGS_H
#define MIRVEX_SETTINGS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* After every preference write made through the library, and when the look editor opens,
 * moves to another slot or closes. `code`: -2 the look editor is not open, -1 it edits the
 * shared look, n >= 0 it edits the look of switcher shortcut n. */
typedef void (*mirvex_changed_fn)(int32_t code);
/* The library's last visible window closed. */
typedef void (*mirvex_closed_fn)(void);
/* A new switcher-panel view (a QWidget*, ownership handed to the library) drawn in `style`
 * (0, 1, 2; -1 an app-icon strip of all applications), or null. */
typedef void* (*mirvex_preview_fn)(int32_t style);
/* The look editor's live panel region, in thousandths of the screen. */
typedef void (*mirvex_live_fn)(int32_t w, int32_t h, int32_t x, int32_t y);

/* Opens the settings window (and its controller with these callbacks when there is none yet;
 * later callbacks are ignored while that controller lives). */
__attribute__((visibility("default"))) void mirvex_settings_show(mirvex_changed_fn changed, mirvex_closed_fn closed);
/* Opens the first-run flow. */
__attribute__((visibility("default"))) void mirvex_onboarding_show(mirvex_changed_fn changed, mirvex_closed_fn closed);
/* Stores the preview provider (replacing, not chaining; null allowed). */
__attribute__((visibility("default"))) void mirvex_set_preview(mirvex_preview_fn provider);
/* Stores the live-layout callback (replacing, not chaining; null allowed). */
__attribute__((visibility("default"))) void mirvex_set_live(mirvex_live_fn layout);
/* Creates the controller without showing anything, so the debug channel can drive the
 * program without a settings window. */
__attribute__((visibility("default"))) void mirvex_debug_listen(mirvex_changed_fn changed, mirvex_closed_fn closed);
/* Renders the settings screens as PNG files into the existing directory `dir` (UTF-8). */
__attribute__((visibility("default"))) void mirvex_settings_shoot(const char* dir);
/* Starts the updater. */
__attribute__((visibility("default"))) void mirvex_updater_start(void);

#ifdef __cplusplus
}
#endif

#endif
