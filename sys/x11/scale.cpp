#include "sys/x11/scale.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace mirvex::sys::x11 {

namespace {

// The span [first, last) of source cells that destination cell `i` of `to` covers in `from`
// cells: at least one, so enlarging repeats cells.
std::pair<int, int> span(int i, int from, int to) {
  const int first = int(int64_t(i) * from / to);
  const int last = std::max(first + 1, int(int64_t(i + 1) * from / to));
  return {first, std::min(last, from)};
}

}  // namespace

// The channels are premultiplied, so averaging them blends.
Image scale_pixels(int sw, int sh, const uint32_t* px, bool opaque, int w, int h) {
  if (sw <= 0 || sh <= 0 || !px) return Image{};
  if (w <= 0 || h <= 0) w = sw, h = sh;
  Image out{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
  std::vector<std::pair<int, int>> cols(static_cast<size_t>(w));
  for (int i = 0; i < w; ++i) cols[size_t(i)] = span(i, sw, w);
  std::vector<uint64_t> acc(size_t(w) * 4);
  for (int j = 0; j < h; ++j) {
    const auto [y0, y1] = span(j, sh, h);
    std::fill(acc.begin(), acc.end(), 0);
    for (int y = y0; y < y1; ++y) {
      const uint32_t* line = px + size_t(y) * size_t(sw);
      for (int i = 0; i < w; ++i) {
        uint64_t* a = &acc[size_t(i) * 4];
        for (int x = cols[size_t(i)].first; x < cols[size_t(i)].second; ++x) {
          const uint32_t p = line[x];
          a[0] += opaque ? 255u : p >> 24;
          a[1] += (p >> 16) & 0xFF;
          a[2] += (p >> 8) & 0xFF;
          a[3] += p & 0xFF;
        }
      }
    }
    uint32_t* dst = &out.argb[size_t(j) * size_t(w)];
    for (int i = 0; i < w; ++i) {
      const uint64_t n = uint64_t(y1 - y0) * uint64_t(cols[size_t(i)].second - cols[size_t(i)].first);
      const uint64_t* a = &acc[size_t(i) * 4];
      auto mean = [n](uint64_t sum) { return uint32_t((sum + n / 2) / n); };
      dst[i] = mean(a[0]) << 24 | mean(a[1]) << 16 | mean(a[2]) << 8 | mean(a[3]);
    }
  }
  return out;
}

}  // namespace mirvex::sys::x11
