#include "sys/x11/xsettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirvex::sys::x11 {
namespace {

// Builds a settings property the way a settings manager writes it.
struct Builder {
  bool msb = false;
  std::vector<uint8_t> b;
  uint32_t count = 0;
  std::vector<uint8_t> body;

  void put(std::vector<uint8_t>& to, uint32_t v, int n) const {
    for (int i = 0; i < n; ++i) to.push_back(uint8_t(v >> (8 * (msb ? n - 1 - i : i))));
  }
  void text(const std::string& s) {
    body.insert(body.end(), s.begin(), s.end());
    while (body.size() % 4) body.push_back(0);
  }
  Builder& integer(const std::string& name, int32_t v) {
    header(0, name);
    put(body, uint32_t(v), 4);
    return *this;
  }
  Builder& string(const std::string& name, const std::string& v) {
    header(1, name);
    put(body, uint32_t(v.size()), 4);
    text(v);
    return *this;
  }
  Builder& colour(const std::string& name) {
    header(2, name);
    for (int i = 0; i < 4; ++i) put(body, 0xffff, 2);
    return *this;
  }
  void header(uint8_t type, const std::string& name) {
    ++count;
    body.push_back(type);
    body.push_back(0);
    put(body, uint32_t(name.size()), 2);
    text(name);
    put(body, 7, 4);  // last-change serial
  }
  std::vector<uint8_t> bytes(std::optional<uint32_t> claimed = std::nullopt) const {
    std::vector<uint8_t> out{uint8_t(msb ? 1 : 0), 0, 0, 0};
    put(out, 42, 4);
    put(out, claimed.value_or(count), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
};

TEST(XSettings, ReadsBothByteOrdersAndEveryType) {
  for (bool msb : {false, true}) {
    Builder b;
    b.msb = msb;
    b.string("Net/ThemeName", "Adwaita")
        .colour("Gtk/Colour")
        .integer("Gtk/EnableAnimations", 0)
        .integer("Xft/DPI", -98304);
    const auto s = parse_xsettings(b.bytes());
    ASSERT_TRUE(s) << msb;
    EXPECT_EQ(s->size(), 3u);
    EXPECT_EQ(std::get<std::string>(s->at("Net/ThemeName")), "Adwaita");
    EXPECT_EQ(std::get<int32_t>(s->at("Xft/DPI")), -98304);
    EXPECT_TRUE(xsettings_reduce_motion(*s));
  }
}

TEST(XSettings, OnlyAnIntegerZeroAsksForReducedMotion) {
  struct Case {
    const char* what;
    Builder b;
    bool reduce;
  };
  Case cases[] = {
      {"animations on", Builder{}.integer("Gtk/EnableAnimations", 1), false},
      {"no such setting", Builder{}.integer("Gtk/CursorBlink", 0), false},
      {"a string zero", Builder{}.string("Gtk/EnableAnimations", "0"), false},
      {"zero", Builder{}.integer("Gtk/EnableAnimations", 0), true},
  };
  for (Case& c : cases) {
    const auto s = parse_xsettings(c.b.bytes());
    ASSERT_TRUE(s) << c.what;
    EXPECT_EQ(xsettings_reduce_motion(*s), c.reduce) << c.what;
  }
}

TEST(XSettings, MalformedPropertiesReadAsNone) {
  Builder b;
  b.string("Net/ThemeName", "Adwaita").integer("Gtk/EnableAnimations", 0);
  const std::vector<uint8_t> good = b.bytes();
  for (size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_FALSE(parse_xsettings(std::span(good.data(), cut))) << "cut at " << cut;
  }
  EXPECT_FALSE(parse_xsettings(b.bytes(3))) << "claims more settings than it holds";
  EXPECT_FALSE(parse_xsettings(b.bytes(0xffffffff)));
  std::vector<uint8_t> order = good;
  order[0] = 7;
  EXPECT_FALSE(parse_xsettings(order)) << "unknown byte order";
  std::vector<uint8_t> type = good;
  type[12] = 9;
  EXPECT_FALSE(parse_xsettings(type)) << "unknown setting type";
  std::vector<uint8_t> huge_name = good;
  huge_name[14] = huge_name[15] = 0xff;
  EXPECT_FALSE(parse_xsettings(huge_name)) << "a name longer than the property";
  EXPECT_TRUE(parse_xsettings(Builder{}.bytes())) << "an empty list is well formed";
}

}  // namespace
}  // namespace mirvex::sys::x11
