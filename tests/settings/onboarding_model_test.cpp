// The first-run flow's logic over a real preferences file: the pages shown, where a resumed
// flow opens, what is stored at each step and at the end, and the shortcut choice.
#include "model/onboarding.h"

#include <gtest/gtest.h>

#include "core/prefs.h"
#include "model/store.h"
#include "unit/config_dir.h"

namespace mirvex::lib::onboarding {
namespace {

class OnboardingModel : public testing_config::ConfigDirTest {
 protected:
  void SetUp() override {
    ConfigDirTest::SetUp();
    store_ = std::make_unique<Store>(Defaults());
    store_->onChange = [this] { ++changes_; };
  }
  std::unique_ptr<Store> store_;
  int changes_ = 0;
};

TEST_F(OnboardingModel, PagesShownAndWhereAResumedFlowOpens) {
  const std::vector<Step> all = shown(true), six = shown(false);
  ASSERT_EQ(all.size(), 7u);
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(position(six, Step::shortcut), 2);
  struct Case {
    std::optional<int64_t> stored;
    Step with_imports, without;
  };
  for (const Case& c : {Case{std::nullopt, Step::welcome, Step::welcome}, Case{0, Step::welcome, Step::welcome},
                        Case{2, Step::imports, Step::shortcut},  // the import page is never shown without imports
                        Case{6, Step::tryIt, Step::tryIt}, Case{9, Step::welcome, Step::welcome},
                        Case{-4, Step::welcome, Step::welcome}}) {
    EXPECT_EQ(start(all, c.stored), c.with_imports) << c.stored.value_or(-99);
    EXPECT_EQ(start(six, c.stored), c.without) << c.stored.value_or(-99);
  }
  EXPECT_EQ(moved(six, Step::access, 1), Step::shortcut);
  EXPECT_EQ(moved(six, Step::shortcut, -1), Step::access);
  EXPECT_EQ(moved(six, Step::welcome, -1), std::nullopt);
  EXPECT_EQ(moved(six, Step::tryIt, 1), std::nullopt);
  EXPECT_EQ(moved(six, Step::imports, 1), Step::access);  // not shown: counts as the first
}

TEST_F(OnboardingModel, TheFlowRecordsItsPageAndFinishingClearsIt) {
  Defaults program;  // the program's view of the same file
  EXPECT_TRUE(prefs::needs_onboarding(program));
  begin(*store_, true);
  EXPECT_EQ(stored_step(*store_), 0);
  record(*store_, Step::shortcut);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(program.integer("onboardingStep"), 3);
  EXPECT_TRUE(prefs::guide_before(program, 5));
  begin(*store_, true);  // resuming keeps the page
  EXPECT_EQ(stored_step(*store_), 3);
  begin(*store_, false);  // the setup guide starts over
  EXPECT_EQ(stored_step(*store_), 0);

  finish(*store_);
  EXPECT_EQ(changes_, 2);
  EXPECT_TRUE(program.boolean("onboarded"));
  EXPECT_FALSE(program.has("onboardingStep"));
  EXPECT_FALSE(prefs::needs_onboarding(program));
}

TEST_F(OnboardingModel, ShortcutCardsSetTheFirstTwoSlots) {
  set_shortcuts(*store_, false);  // nothing stored yet: fewer than two entries
  EXPECT_EQ(changes_, 0);
  Defaults program;
  prefs::save(program, Settings::defaults());
  std::vector<plist::Dict> list = store_->list("shortcuts");
  ASSERT_GE(list.size(), 2u);
  list[0]["style"] = int64_t{2};
  store_->setList("shortcuts", list);
  EXPECT_TRUE(replaces(*store_));

  set_shortcuts(*store_, false);
  Settings s = prefs::load(program);
  EXPECT_EQ(s.shortcuts[0].hold, 1);  // ⌥ Tab
  EXPECT_EQ(s.shortcuts[0].key, 0);
  EXPECT_EQ(s.shortcuts[1].hold, 1);  // ⌥ `
  EXPECT_EQ(s.shortcuts[1].key, 1);
  EXPECT_EQ(field_value<int64_t>(store_->list("shortcuts")[0], "style", -1), 2);  // other fields stay
  EXPECT_FALSE(replaces(*store_));
  EXPECT_EQ(hold(*store_), 1);

  set_shortcuts(*store_, true);
  s = prefs::load(program);
  EXPECT_EQ(s.shortcuts[0].hold, 0);  // ⌘ Tab
  EXPECT_EQ(s.shortcuts[1].hold, 1);  // ⌥ Tab
  EXPECT_EQ(s.shortcuts[1].key, 0);
  EXPECT_TRUE(replaces(*store_));
}

TEST_F(OnboardingModel, Texts) {
  EXPECT_EQ(imports_subtitle(true, false),
            "AltTab is on this Mac. Import what you set up there, or skip and start fresh.");
  EXPECT_EQ(imports_subtitle(true, true),
            "AltTab and Raycast are on this Mac. Import what you set up there, or skip and start fresh.");
  EXPECT_EQ(primary_label(Step::welcome, false, false), "Get Started");
  EXPECT_EQ(primary_label(Step::imports, false, false), "Skip");
  EXPECT_EQ(primary_label(Step::imports, true, false), "Continue");
  EXPECT_EQ(primary_label(Step::tryIt, false, true), "Done");
  EXPECT_EQ(primary_label(Step::look, false, false), "Continue");
  EXPECT_EQ(std::string(hold_symbol(7)), "⌃");
  EXPECT_EQ(title(Step::tryIt, true), "You’re all set");
}

TEST_F(OnboardingModel, OpenAtLoginFollowsTheChoiceWhenLeavingTheAccessPage) {
  apply_login(*store_);  // no choice stored: on
  EXPECT_TRUE(store_->defaults().boolean("login"));
  store_->put("onboardingLogin", false);
  apply_login(*store_);
  EXPECT_FALSE(store_->defaults().boolean("login"));
  const int before = changes_;
  apply_login(*store_);  // unchanged: nothing written
  EXPECT_EQ(changes_, before);
}

}  // namespace
}  // namespace mirvex::lib::onboarding
