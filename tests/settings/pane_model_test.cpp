// The settings panes' logic without Qt: the back and forward history, when a typed search takes
// effect and what it shows, and the texts derived from stored values.
#include <gtest/gtest.h>

#include <optional>

#include "model/choices.h"
#include "model/desktop_scheme.h"
#include "model/history.h"
#include "model/pane_values.h"
#include "model/search.h"

namespace mirvex::lib {
namespace {

// Drives a History the way the window does: a pane change reports where it came from.
struct Walk {
  History h;
  Pane current = Pane::General;
  void go(Pane to) {
    if (to == current) return;
    const Pane from = current;
    current = to;
    h.moved(from);
  }
  bool back() {
    const std::optional<Pane> to = h.back(current);
    if (to) go(*to);
    return to.has_value();
  }
  bool forward() {
    const std::optional<Pane> to = h.forward(current);
    if (to) go(*to);
    return to.has_value();
  }
};

TEST(PaneHistory, BackAndForwardRetraceThePath) {
  Walk w;
  w.h.moved(std::nullopt);  // the first pane shown records nothing
  EXPECT_FALSE(w.h.can_back());
  w.go(Pane::Switcher);
  w.go(Pane::Controls);
  ASSERT_TRUE(w.back());
  EXPECT_EQ(w.current, Pane::Switcher);
  EXPECT_TRUE(w.h.can_forward());
  ASSERT_TRUE(w.back());
  EXPECT_EQ(w.current, Pane::General);
  EXPECT_FALSE(w.back());  // nothing left: stays
  EXPECT_EQ(w.current, Pane::General);
  ASSERT_TRUE(w.forward());
  ASSERT_TRUE(w.forward());
  EXPECT_EQ(w.current, Pane::Controls);
  EXPECT_FALSE(w.forward());
  EXPECT_EQ(w.h.back_stack(), (std::vector<Pane>{Pane::General, Pane::Switcher}));
}

TEST(PaneHistory, ChoosingAPaneAfterBackForgetsForward) {
  Walk w;
  w.go(Pane::Switcher);
  w.go(Pane::Controls);
  w.back();
  w.go(Pane::Focus);
  EXPECT_FALSE(w.h.can_forward());
  EXPECT_EQ(w.h.back_stack(), (std::vector<Pane>{Pane::General, Pane::Switcher}));
  ASSERT_TRUE(w.back());
  EXPECT_EQ(w.current, Pane::Switcher);
}

TEST(PaneSearch, TypingIntoASearchInForceWaitsStartingAndClearingDoNot) {
  struct Case {
    const char* query;
    const char* applied;
    const char* text;
    bool wait;
  };
  for (const Case& c : {
           Case{"d", "", "d", false},               // the first letter shows results at once
           Case{"de", "d", "de", true},             // more letters wait for a pause
           Case{"  delay \t", "d", "delay", true},  // trimmed
           Case{"", "delay", "", false},            // clearing shows the pane at once
           Case{"   ", "delay", "", false},         // only white space is no search
       }) {
    const SearchStep s = search_step(c.query, c.applied);
    EXPECT_EQ(s.text, c.text) << c.query;
    EXPECT_EQ(s.wait, c.wait) << c.query;
  }
}

TEST(PaneSearch, ASectionMatchesByPaneTitleOwnTitleOrWordIgnoringCase) {
  const std::vector<std::string> words{"Show on", "Appear after", "Delay"};
  EXPECT_TRUE(section_matches("Switcher", "", words, "delay"));
  EXPECT_TRUE(section_matches("Switcher", "", words, "APPEAR"));
  EXPECT_TRUE(section_matches("Switcher", "", words, "switch"));  // the pane's title
  EXPECT_TRUE(section_matches("General", "Software update", {}, "software"));
  EXPECT_FALSE(section_matches("Switcher", "", words, "border"));
  EXPECT_TRUE(section_matches("Switcher", "", words, ""));
  // Beyond ASCII: full lower-casing on both sides.
  EXPECT_TRUE(section_matches("Général", "", {}, "GÉNÉ"));
}

TEST(PaneValues, SliderTexts) {
  EXPECT_EQ(delay_text(0), "At once");
  EXPECT_EQ(delay_text(150), "150 ms");
  EXPECT_EQ(delay_text(154), "150 ms");
  EXPECT_EQ(delay_text(156), "160 ms");
  EXPECT_EQ(fade_text(0), "Off");
  EXPECT_EQ(fade_text(1000), "1000 ms");
  EXPECT_EQ(width_text(6), "6 pt");
  EXPECT_EQ(percent_text(90), "90%");
  EXPECT_EQ(tint_text(0), "None");
  EXPECT_EQ(tint_text(-35), "Dark 35");
  EXPECT_EQ(tint_text(100), "Light 100");
  EXPECT_EQ(tint_text(-0.4), "None");  // what the slider shows is what it stores
}

TEST(PaneValues, Summaries) {
  EXPECT_EQ(look_summary(2, 130, 1), "Thumbnails, 130%, Dark");
  EXPECT_EQ(look_summary(0, 100, 2), "List, 100%, System theme");
  EXPECT_EQ(shortcut_keys(0, 0), "⌘Tab");
  EXPECT_EQ(shortcut_keys(1, 1), "⌥`");
  EXPECT_EQ(shortcut_keys(9, -4), "⌃Tab");  // outside: clamped
  EXPECT_EQ(exception_summary(0, 0), "Always shown");
  EXPECT_EQ(exception_summary(2, 1), "Only with open windows, shortcuts pass to it in full screen");
  EXPECT_EQ(exception_summary(1, 2), "Never shown, shortcuts always pass to it");
  // "All apps" is stored as 3 and listed second.
  EXPECT_EQ(SHOW_APPS[1].id, 3);
  EXPECT_EQ(choice_name(SHOW_APPS, 3), "All apps");
  EXPECT_EQ(choice_name(HOLD, 0), "⌘ Command");
  EXPECT_EQ(choice_name(PRESS, 0), "Tab");
}

TEST(PaneValues, ControlsFooterFollowsTypingAndNumberKeys) {
  const std::string tail = " Once you type, every key goes to the name.";
  const std::string end = " ; opens these settings. Leave a key empty to turn its action off.";
  EXPECT_EQ(controls_footer(false, false),
            "Any other key starts typing a name and selects the best match." + tail + end);
  EXPECT_EQ(controls_footer(true, true),
            "Any other key starts a search that narrows the list to matching names; Delete and Esc undo it." + tail +
                " 1 to 9 and 0 pick the first ten items." + end);
}

TEST(PaneValues, LetterFieldKeepsTheLastCharacterLowerCased) {
  EXPECT_EQ(last_letter("wK"), "k");
  EXPECT_EQ(last_letter("K"), "k");
  EXPECT_EQ(last_letter(""), "");
  EXPECT_EQ(last_letter("aÉ"), "é");  // a whole character, never a byte of it
}

TEST(PaneValues, LetterClashes) {
  std::array<std::string, ACTIONS.size()> letters{"k", "m", "f", "h", "q"};
  EXPECT_EQ(letter_clash(0, letters, true), "H J K L move the selection, so K does not reach close window.");
  EXPECT_EQ(letter_clash(0, letters, false), std::nullopt);
  letters[4] = "M";
  EXPECT_EQ(letter_clash(1, letters, false), "Quit app uses M too.");
  EXPECT_EQ(letter_clash(4, letters, false), "Minimize window uses M too.");
  letters[2] = "";
  EXPECT_EQ(letter_clash(2, letters, true), std::nullopt);  // an empty field clashes with nothing
}

TEST(PaneValues, ColorStrings) {
  EXPECT_EQ(color_string({165 / 255.0, 173 / 255.0, 253 / 255.0, 1}), "#A5ADFD");
  EXPECT_EQ(color_string({1, 0, 0, 128 / 255.0}), "0x80FF0000");
  EXPECT_EQ(color_string({0, 0, 0, 1}), "#000000");
  EXPECT_EQ(color_string({2, -1, 0.5, 1}), "#FF0080");  // out of range: clamped
  // What is written reads back as the same colour.
  const std::optional<Color> back = parse_color(color_string({0.2, 0.4, 0.6, 0.5}));
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->r, 0.2, 1 / 255.0);
  EXPECT_NEAR(back->a, 0.5, 1 / 255.0);
}

TEST(DesktopScheme, AnExplicitSchemeDecidesElseTheThemeName) {
  using S = std::optional<std::string>;
  struct Case {
    S scheme, theme;
    bool dark;
  };
  for (const Case& c : {
           Case{"prefer-dark", "Adwaita", true},
           Case{"prefer-light", "Adwaita-dark", false},
           Case{"default", "Adwaita-dark", true},
           Case{"default", "Adwaita", false},
           Case{std::nullopt, "Greybird-Dark", true},  // letter case ignored
           Case{std::nullopt, "Adwaita:dark", true},
           Case{std::nullopt, "Darkroom", false},  // "dark" must be the variant, not a word inside
           Case{"something-new", std::nullopt, false},
           Case{std::nullopt, std::nullopt, false},
       })
    EXPECT_EQ(prefers_dark(c.scheme, c.theme), c.dark) << c.scheme.value_or("-") << " " << c.theme.value_or("-");
}

}  // namespace
}  // namespace mirvex::lib
