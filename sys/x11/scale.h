// Window images scaled to the size a caller asked for, on the capture thread.
#pragma once

#include <cstdint>

#include "sys/port.h"

namespace mirvex::sys::x11 {

// `sw`×`sh` pixels of 32 bits (rows without padding) to a `w`×`h` premultiplied ARGB image
// (0 for either keeps the source size). Every destination pixel is the mean of the source
// pixels it covers, so text and thin lines stay legible in a thumbnail instead of the dropped
// rows a nearest-neighbour pick gives; enlarging repeats pixels. `opaque` sources (depth 24)
// have an undefined top byte and get alpha 255.
Image scale_pixels(int sw, int sh, const uint32_t* px, bool opaque, int w, int h);

}  // namespace mirvex::sys::x11
