// The live look preview that the settings library drives: the look preview panel (`demo`,
// shown after a look change and while the settings window is open), the new panel views the
// library embeds for its style pictures (`preview`), and the look editor's live layout, which
// moves and sizes the shown panel while the user drags it (`live`). Main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "app/state.h"

class QWidget;

namespace mirvex::look_preview {

// The look preview panel hides this long after a look change made while the settings window
// is not open.
inline constexpr auto DEMO_HOLD = std::chrono::milliseconds(1500);
// The style pictures list at most this many rows.
inline constexpr size_t PREVIEW_ROWS = 6;

// The shortcut whose look the preview shows: the one the settings window last reported when it
// exists, else the first.
size_t preview_slot(const State& state);

// Shows the look preview panel with the preview slot's rows, the second selected; nothing
// when there are none. Each call starts a new generation; when the settings window is not
// shown, the panel hides DEMO_HOLD later unless a newer call, a summon or the settings window
// came in between.
void demo(State& state);

// A new panel drawn in `code` (0 titles, 1 app icons, 2 and above thumbnails; negative: an
// app-icon strip of all applications) with the first PREVIEW_ROWS rows. It becomes the
// State's live panel (the previous one is dropped); the returned widget shares it and is the
// caller's to delete.
QWidget* preview(State& state, int32_t code);

// Shows the look preview panel again with the frame size `w` × `h` and its centre at (`x`, `y`),
// in thousandths of the screen, each capped at 1000: the size only when both `w` and `h` are
// positive, the place only when both `x` and `y` are 0 or more. Nothing unless the settings
// window is shown, no summon is open and the panel is visible. The settings are not changed.
void live(State& state, int32_t w, int32_t h, int32_t x, int32_t y);

// The functions the settings library is given (mirvex_set_preview, mirvex_set_live): the
// above on the State, nothing once the run loop has ended.
void* preview_provider(int32_t code);
void live_layout(int32_t w, int32_t h, int32_t x, int32_t y);

}  // namespace mirvex::look_preview
