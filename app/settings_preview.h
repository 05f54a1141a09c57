// The switcher preview the settings library shows in its windows (the first-run pages): a new
// view of the panel drawn with the current settings in a given style, over the demonstration
// rows, handed to the library with its ownership.
#pragma once

#include <cstdint>

namespace mirvex::settings {

// The preview provider given to mirvex_set_preview: a new QWidget (as void*) showing the
// panel in `style` (0, 1, 2; -1: the app-icon strip). Main thread only.
void* preview_view(int32_t style);

}  // namespace mirvex::settings
