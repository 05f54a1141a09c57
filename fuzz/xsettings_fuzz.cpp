// The XSETTINGS property is written by whichever program owns the selection: any bytes must
// read as a settings list or as none, without fault.
#include <cstdint>
#include <span>

#include "sys/x11/xsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto settings = mirvex::sys::x11::parse_xsettings(std::span<const uint8_t>(data, size)))
    mirvex::sys::x11::xsettings_reduce_motion(*settings);
  return 0;
}
