// Decoders of other clients' window properties, fed what a broken or hostile client writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sys/x11/icon.h"
#include "sys/x11/text.h"

namespace mirvex::sys::x11 {
namespace {

TEST(DecodeIcon, TakesTheLargestWholeEntryAndStopsAtALie) {
  const uint32_t red = 0xffff0000, half = 0x80ff0000;
  struct Case {
    const char* name;
    std::vector<uint32_t> data;
    int width, height;  // 0: no icon
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0, 0},
      {"header only", {16, 16}, 0, 0},
      {"one entry", {1, 2, red, red}, 1, 2},
      {"largest of two", {1, 1, red, 2, 1, red, red}, 2, 1},
      {"declares more than follows", {64, 64, red, red}, 0, 0},
      {"whole entry, then a lie", {1, 1, red, 64, 64, red}, 1, 1},
      {"product over 32 bits", {1, 1, red, 0x10000, 0x10001, red}, 1, 1},
      {"zero width ends the list", {1, 1, red, 0, 5, 2, 1, red, red}, 1, 1},
      {"premultiplied", {1, 1, half}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto img = decode_icon(c.data);
    if (!c.width) {
      EXPECT_FALSE(img);
      continue;
    }
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, c.width);
    EXPECT_EQ(img->height, c.height);
    EXPECT_EQ(img->argb.size(), size_t(c.width) * size_t(c.height));
  }
  EXPECT_EQ(decode_icon(std::vector<uint32_t>{1, 1, half})->argb[0], 0x80800000u);
}

TEST(WholeUtf8Prefix, DropsOnlyACharacterCutShort) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"abc", "abc"},
      {"ab\xc3\xa9", "ab\xc3\xa9"},          // whole two-byte character
      {"ab\xc3", "ab"},                      // lead byte alone
      {"ab\xe2\x82", "ab"},                  // three-byte character, two bytes of it
      {"ab\xe2\x82\xac", "ab\xe2\x82\xac"},  // whole
      {"ab\xf0\x9f\x98", "ab"},              // four-byte character cut
      {"ab\xf0\x9f\x98\x80", "ab\xf0\x9f\x98\x80"},
      {"\x80\x80\x80\x80\x80", "\x80\x80\x80\x80\x80"},  // ill-formed, not cut: the decoder's to replace
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(whole_utf8_prefix(in), out) << in;
}

}  // namespace
}  // namespace mirvex::sys::x11
