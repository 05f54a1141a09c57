#include "ui/program.h"

namespace mirvex::lib::program {

namespace {
mirvex_preview_fn PREVIEW_PROVIDER = nullptr;
mirvex_live_fn LIVE_LAYOUT = nullptr;
}  // namespace

mirvex_preview_fn& preview_provider() { return PREVIEW_PROVIDER; }
mirvex_live_fn& live_layout() { return LIVE_LAYOUT; }

}  // namespace mirvex::lib::program
