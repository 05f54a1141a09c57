#include "sys/x11/text.h"

#include "core/text.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with ordinary names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mirvex::sys::x11 {

std::string_view whole_utf8_prefix(std::string_view bytes) {
  for (size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xc0) == 0x80) continue;  // a continuation byte: its lead is further back
    const size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    return length > back ? bytes.substr(0, bytes.size() - back) : bytes;
  }
  return bytes;
}

TextDecoder::TextDecoder(const char* display) : display_(XOpenDisplay(display)) {
  if (!display_) return;
  for (const char* encoding : {"STRING", "UTF8_STRING", "COMPOUND_TEXT"})
    decode(uint32_t(XInternAtom(display_, encoding, False)), "warm");
}

TextDecoder::~TextDecoder() {
  if (display_) XCloseDisplay(display_);
}

std::vector<std::string> TextDecoder::decode(uint32_t type, std::string_view bytes) const {
  while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  std::vector<std::string> out;
  if (display_) {
    std::string value(bytes);  // NUL-terminated, as some converters read one past the end
    XTextProperty p{reinterpret_cast<unsigned char*>(value.data()), Atom(type), 8, value.size()};
    char** list = nullptr;
    int count = 0;
    std::lock_guard lock(mu_);
    // Negative: not converted; positive: that many characters became the default character.
    if (Xutf8TextPropertyToTextList(display_, &p, &list, &count) >= 0) {
      for (int i = 0; i < count; ++i) out.push_back(text::well_formed(list[i]));
      if (list) XFreeStringList(list);
      if (out.empty()) out.emplace_back();  // an empty property holds one empty string
      return out;
    }
  }
  for (size_t start = 0;;) {
    const size_t nul = bytes.find('\0', start);
    out.push_back(text::well_formed(bytes.substr(start, nul - start)));
    if (nul == std::string_view::npos) return out;
    start = nul + 1;
  }
}

}  // namespace mirvex::sys::x11
