// What the program handed over for previews: the panel-view provider (mirvex_set_preview) and
// the live-layout function (mirvex_set_live). Each is replaced, not chained, by every call;
// null until then. Read and written on the main thread only.
#pragma once

#include "mirvex_settings.h"

namespace mirvex::lib::program {

mirvex_preview_fn& preview_provider();
mirvex_live_fn& live_layout();

}  // namespace mirvex::lib::program
