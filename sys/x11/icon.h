// _NET_WM_ICON, as other clients write it: entries of width, height, then width x height
// non-premultiplied ARGB pixels, one after the other.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "sys/port.h"

namespace mirvex::sys::x11 {

// The property is read up to this many 32-bit items (a 1024 x 1024 icon with its header, and
// the smaller entries before it); the rest of a larger property is never transferred.
inline constexpr uint32_t ICON_MAX_WORDS = (1u << 20) + 1024;

// The largest entry of `data`, premultiplied; none when no entry is whole. Reading stops at the
// first entry that is empty or declares more pixels than follow it (a lying or cut property).
std::optional<Image> decode_icon(std::span<const uint32_t> data);

}  // namespace mirvex::sys::x11
