// The debug channel's command language, headless: what each line means, and that malformed
// lines mean nothing.
#include "model/debug_command.h"

#include <gtest/gtest.h>

namespace mirvex::lib::debug {
namespace {

using Kind = Command::Kind;

Command with(Kind kind, auto&& fill) {
  Command c{.kind = kind};
  fill(c);
  return c;
}
Command plain(Kind kind) { return Command{.kind = kind}; }

TEST(DebugCommand, EachLineReadsAsItsCommand) {
  struct Case {
    const char* text;
    Command want;
  };
  const Case cases[] = {
      {"capture", plain(Kind::Capture)},
      {"screen", plain(Kind::Screen)},
      {"onboarding-shot", plain(Kind::OnboardingShot)},
      {"update:secondary", plain(Kind::UpdateSecondary)},
      {"edit", plain(Kind::Edit)},
      {"edit:0", with(Kind::Edit, [](Command& c) { c.slot = 0; })},
      {"edit:3", with(Kind::Edit, [](Command& c) { c.slot = 3; })},
      {"done", plain(Kind::Done)},
      {"drag:0,0:-40:25", with(Kind::Drag, [](Command& c) { c.dx = -40, c.dy = 25; })},
      {"drag:1,-1:30:-30", with(Kind::Drag, [](Command& c) { c.hx = 1, c.hy = -1, c.dx = 30, c.dy = -30; })},
      {"set:delayMs=40", with(Kind::Set, [](Command& c) { c.key = "delayMs", c.value = 40; })},
      {"set:tint=-100", with(Kind::Set, [](Command& c) { c.key = "tint", c.value = -100; })},
      {"sset:apps=3", with(Kind::SetShortcut, [](Command& c) { c.key = "apps", c.value = 3; })},
      {"pane:switcher", with(Kind::Pane, [](Command& c) { c.text = "switcher"; })},
      {"search:delay", with(Kind::Search, [](Command& c) { c.text = "delay"; })},
      {"search:", plain(Kind::Search)},  // an empty search clears it
      {"popover:Panel", with(Kind::Popover, [](Command& c) { c.text = "Panel"; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Command> got = parse(c.text);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.want);
  }
}

TEST(DebugCommand, MalformedLinesAreNothing) {
  for (const char* text : {"",
                           "Capture",
                           "capture ",
                           "edit:",
                           "edit:-1",
                           "edit:x",
                           "edit:1.5",
                           "set:delayMs=",
                           "set:delayMs=4x",
                           "set:delayMs=1e3",
                           "set:=4",
                           "set:delay Ms=4",
                           "set:a/b=1",
                           "set:delayMs=99999999999999999999",
                           "sset:apps",
                           "drag:",
                           "drag:0,0:10",
                           "drag:2,0:10:10",
                           "drag:0,-2:10:10",
                           "drag:0:10:10",
                           "drag:0,0:a:10",
                           "drag:0,0:10:10:10",
                           "update:",
                           "done!",
                           "pane"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse(text));
  }
}

}  // namespace
}  // namespace mirvex::lib::debug
