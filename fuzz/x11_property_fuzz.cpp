// Other clients' window properties as the switcher decodes them. The first byte picks one:
//   0  _NET_WM_ICON (the rest as 32-bit items): a decoded icon is whole and its size declared;
//   1  a text property read only in part: the kept prefix ends on a whole character;
//   2..4  a title or WM_CLASS of type STRING, UTF8_STRING or COMPOUND_TEXT: every string is
//      well-formed UTF-8. With $DISPLAY set, libX11's own conversion runs on the bytes;
//      without, the decoder's fallback does.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "sys/x11/icon.h"
#include "sys/x11/text.h"

namespace {

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

struct Decoder {
  mirvex::sys::x11::TextDecoder text{nullptr};
  uint32_t types[3] = {XCB_ATOM_STRING, 0, 0};
  Decoder() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c)) {
      types[1] = intern(c, "UTF8_STRING");
      types[2] = intern(c, "COMPOUND_TEXT");
    }
    xcb_disconnect(c);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Decoder decoder;
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 5;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode == 0) {
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    if (const auto img = mirvex::sys::x11::decode_icon(words))
      if (img->width <= 0 || img->height <= 0 || img->argb.size() != size_t(img->width) * size_t(img->height))
        std::abort();
  } else if (mode == 1) {
    const auto whole = [](std::string_view s) { return mirvex::text::well_formed(s) == s; };
    const std::string_view kept = mirvex::sys::x11::whole_utf8_prefix(bytes);
    if (kept != bytes.substr(0, kept.size()) || bytes.size() - kept.size() > 3) std::abort();
    // Well-formed text is kept whole, and any cut of it keeps a well-formed beginning.
    if (whole(bytes)) {
      if (kept != bytes) std::abort();
      for (size_t cut = 0; cut <= bytes.size(); ++cut)
        if (!whole(mirvex::sys::x11::whole_utf8_prefix(bytes.substr(0, cut)))) std::abort();
    }
  } else {
    for (const std::string& s : decoder.text.decode(decoder.types[mode - 2], bytes))
      if (mirvex::text::well_formed(s) != s) std::abort();
  }
  return 0;
}
