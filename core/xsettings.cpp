#include "core/xsettings.h"

namespace mirvex {
namespace {

// Reads the property front to back in the byte order its first byte names; every read is
// checked against the end, so a short or lying property stops the reader instead.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : b_(b) {}
  bool ok() const { return ok_; }
  void set_msb(bool msb) { msb_ = msb; }
  uint32_t u(size_t n) {
    if (!take(n)) return 0;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t byte = b_[at_ - n + i];
      v = msb_ ? (v << 8) | byte : v | (uint32_t(byte) << (8 * i));
    }
    return v;
  }
  std::string text(size_t n) {
    if (!take(n)) return {};
    std::string s(reinterpret_cast<const char*>(b_.data() + at_ - n), n);
    skip((4 - n % 4) % 4);
    return s;
  }
  void skip(size_t n) { take(n); }

 private:
  bool take(size_t n) {
    if (!ok_ || n > b_.size() - at_) {
      ok_ = false;
      return false;
    }
    at_ += n;
    return true;
  }
  std::span<const uint8_t> b_;
  size_t at_ = 0;
  bool msb_ = false;
  bool ok_ = true;
};

}  // namespace

std::optional<XSettings> parse_xsettings(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  const uint32_t order = r.u(1);
  if (!r.ok() || order > 1) return std::nullopt;
  r.set_msb(order == 1);
  r.skip(3);
  r.u(4);  // the manager's serial
  const uint32_t n = r.u(4);
  XSettings out;
  for (uint32_t i = 0; i < n && r.ok(); ++i) {
    const uint32_t type = r.u(1);
    r.skip(1);
    std::string name = r.text(r.u(2));
    r.u(4);  // serial of its last change
    switch (type) {
      case 0: out[std::move(name)] = static_cast<int32_t>(r.u(4)); break;
      case 1: {
        std::string value = r.text(r.u(4));
        out[std::move(name)] = std::move(value);
        break;
      }
      case 2: r.skip(8); break;  // a colour: red, blue, green, alpha
      default: return std::nullopt;
    }
  }
  if (!r.ok()) return std::nullopt;
  return out;
}

bool xsettings_reduce_motion(const XSettings& settings) {
  const auto it = settings.find("Gtk/EnableAnimations");
  return it != settings.end() && std::holds_alternative<int32_t>(it->second) && std::get<int32_t>(it->second) == 0;
}

}  // namespace mirvex
