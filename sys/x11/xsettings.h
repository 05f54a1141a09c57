// The XSETTINGS reader, as the X11 backend names it (the reader itself is pure and lives in
// core, where the settings library reaches it too).
#pragma once

#include "core/xsettings.h"

namespace mirvex::sys::x11 {

using mirvex::parse_xsettings;
using mirvex::XSettings;
using mirvex::xsettings_reduce_motion;

}  // namespace mirvex::sys::x11
