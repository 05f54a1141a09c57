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

// The channels are premultiplied, so averaging them blends. Two channels share one 64-bit
// accumulator (alpha and green in one, red and blue in the other, 32 bits each): a box of up
// to 2^24 pixels cannot carry from one into the other.
Image scale_pixels(int sw, int sh, const uint32_t* px, bool opaque, int w, int h) {
  if (sw <= 0 || sh <= 0 || !px) return Image{};
  if (w <= 0 || h <= 0) w = sw, h = sh;
  // A box too large for the 32-bit halves (a huge window to a tiny image) goes in two steps.
  if (int64_t(sw / w + 1) * int64_t(sh / h + 1) > (int64_t(1) << 24)) {
    const Image mid = scale_pixels(sw, sh, px, opaque, std::max(w, sw / 256), std::max(h, sh / 256));
    return scale_pixels(mid.width, mid.height, mid.argb.data(), false, w, h);
  }
  Image out{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
  std::vector<std::pair<int, int>> cols(static_cast<size_t>(w));
  for (int i = 0; i < w; ++i) cols[size_t(i)] = span(i, sw, w);
  const uint32_t alpha = opaque ? 0xFF000000u : 0;
  const uint32_t keep = opaque ? 0x00FFFFFFu : 0xFFFFFFFFu;
  constexpr uint64_t LANES = 0x000000FF000000FFull;
  std::vector<uint64_t> ag(static_cast<size_t>(w)), rb(static_cast<size_t>(w));
  for (int j = 0; j < h; ++j) {
    const auto [y0, y1] = span(j, sh, h);
    std::fill(ag.begin(), ag.end(), 0);
    std::fill(rb.begin(), rb.end(), 0);
    for (int y = y0; y < y1; ++y) {
      const uint32_t* line = px + size_t(y) * size_t(sw);
      for (int i = 0; i < w; ++i) {
        uint64_t a = 0, b = 0;
        for (int x = cols[size_t(i)].first; x < cols[size_t(i)].second; ++x) {
          const uint64_t p = (line[x] & keep) | alpha;
          a += (p >> 24 | p << 24) & LANES;  // alpha in the low half, green in the high one
          b += (p >> 16 | p << 32) & LANES;  // red in the low half, blue in the high one
        }
        ag[size_t(i)] += a;
        rb[size_t(i)] += b;
      }
    }
    uint32_t* dst = &out.argb[size_t(j) * size_t(w)];
    for (int i = 0; i < w; ++i) {
      const uint64_t n = uint64_t(y1 - y0) * uint64_t(cols[size_t(i)].second - cols[size_t(i)].first);
      auto mean = [n](uint64_t sum) { return uint32_t(((sum & 0xFFFFFFFFu) + n / 2) / n); };
      const uint64_t a = ag[size_t(i)], b = rb[size_t(i)];
      dst[i] = mean(a) << 24 | mean(b) << 16 | mean(a >> 32) << 8 | mean(b >> 32);
    }
  }
  return out;
}

}  // namespace mirvex::sys::x11
