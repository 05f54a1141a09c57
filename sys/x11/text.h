// Text properties of other clients in their declared encodings — STRING (Latin-1),
// COMPOUND_TEXT (ISO 2022 with extended segments), UTF8_STRING — turned into UTF-8 by libX11's
// text-property conversion, without pulling Xlib's headers into the caller.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct _XDisplay;

namespace mirvex::sys::x11 {

// `bytes` without a last character that is cut short (a lead byte followed by fewer
// continuation bytes than it announces): what remains of a property read only in part.
std::string_view whole_utf8_prefix(std::string_view bytes);

class TextDecoder {
 public:
  // Opens a libX11 display of its own on `display` (null: $DISPLAY) for the conversion.
  explicit TextDecoder(const char* display);
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // The strings of a format-8 property of type `type` (NUL-separated; a terminating NUL ends
  // the last), each well-formed UTF-8: characters the conversion cannot map become its
  // default character, ill-formed UTF-8 from the client becomes U+FFFD. When libX11 cannot
  // convert (no display, an encoding it does not know, a locale it does not support) the
  // bytes are split at NULs and taken as UTF-8.
  std::vector<std::string> decode(uint32_t type, std::string_view bytes) const;

 private:
  // The conversion asks the display only for the encoding atoms, which libX11 caches: the
  // constructor converts one text of each encoding, so later calls make no requests. Any
  // thread may call `decode`; the display is used under `mu_`.
  _XDisplay* display_ = nullptr;
  mutable std::mutex mu_;
};

}  // namespace mirvex::sys::x11
