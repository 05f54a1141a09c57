#include "sys/x11/icon.h"

namespace mirvex::sys::x11 {

std::optional<Image> decode_icon(std::span<const uint32_t> data) {
  size_t best = 0, best_area = 0;
  for (size_t i = 0; i + 2 <= data.size();) {
    const uint64_t area = uint64_t(data[i]) * data[i + 1];
    if (area == 0 || area > data.size() - i - 2) break;
    if (area > best_area) best = i, best_area = size_t(area);
    i += 2 + size_t(area);
  }
  if (!best_area) return std::nullopt;
  Image img{int(data[best]), int(data[best + 1]), {}};
  img.argb.reserve(best_area);
  for (size_t k = 0; k < best_area; ++k) {
    const uint32_t px = data[best + 2 + k], a = px >> 24;
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    img.argb.push_back(a << 24 | mul((px >> 16) & 0xff) << 16 | mul((px >> 8) & 0xff) << 8 | mul(px & 0xff));
  }
  return img;
}

}  // namespace mirvex::sys::x11
