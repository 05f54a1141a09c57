// The first-run window off screen over the shared store: where it opens, what each page move
// stores, that closing it by any means ends the flow, the shortcut cards, and the program's
// preview embedded (scaled down, never up) or absent.
#include "ui/onboarding.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "core/prefs.h"
#include "model/store.h"
#include "ui/program.h"
#include "ui/switcher_preview.h"
#include "ui_env.h"

namespace mirvex::lib {
namespace {

using onboarding::Step;

Store& store() { return Store::shared(); }

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    store().defaults().write({}, {"onboardingStep", "onboarded", "shortcuts"});
    store().onChange = [this] { ++changes_; };
  }
  void TearDown() override {
    if (OnboardingWindow* w = Onboarding::shared()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    store().onChange = [] {};
    program::preview_provider() = nullptr;
  }
  static std::optional<int64_t> stored() { return onboarding::stored_step(store()); }
  int changes_ = 0;
};

TEST_F(Window, WalksThePagesStoringEachAndResumesWhereItWas) {
  Onboarding::show(true);
  OnboardingWindow* w = Onboarding::shared();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size(), QSize(800, 600));
  EXPECT_EQ(w->windowTitle(), "Welcome to mirvex");
  EXPECT_EQ(w->step(), Step::welcome);
  EXPECT_EQ(stored(), 0);
  EXPECT_EQ(w->primary()->text(), "Get Started  ⏎");
  EXPECT_FALSE(w->back()->isVisibleTo(w));

  w->primary()->click();
  EXPECT_EQ(w->step(), Step::access);
  EXPECT_EQ(stored(), 1);
  EXPECT_EQ(changes_, 1);  // the program reloads at once
  EXPECT_TRUE(w->back()->isVisibleTo(w));
  w->primary()->click();  // no imports here: the shortcut page follows
  EXPECT_EQ(w->step(), Step::shortcut);
  EXPECT_EQ(stored(), 3);
  w->back()->click();
  EXPECT_EQ(w->step(), Step::access);
  EXPECT_EQ(stored(), 1);
  for (int i = 0; i < 10; ++i) w->go(+1);  // stops at the last page
  EXPECT_EQ(w->step(), Step::tryIt);
  EXPECT_EQ(w->primary()->text(), "Skip  ⏎");
  EXPECT_FALSE(w->back()->isVisibleTo(w));
  EXPECT_FALSE(w->open_settings()->isVisibleTo(w));

  // A restarted program opens on the stored page; a stored import page (not shown) opens on
  // the next page shown.
  delete w;
  store().defaults().set("onboardingStep", int64_t{2});
  Onboarding::show(true);
  ASSERT_NE(Onboarding::shared(), nullptr);
  EXPECT_EQ(Onboarding::shared()->step(), Step::shortcut);
  // The setup guide while the window is open keeps its page.
  Onboarding::show(false);
  EXPECT_EQ(Onboarding::shared()->step(), Step::shortcut);
}

TEST_F(Window, ClosingOnAnyPageEndsTheFlowLikeDone) {
  for (int page = 0; page < 3; ++page) {
    store().defaults().write({}, {"onboarded"});
    Onboarding::show(false);  // the setup guide starts over
    OnboardingWindow* w = Onboarding::shared();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->step(), Step::welcome);
    for (int i = 0; i < page; ++i) w->go(+1);
    EXPECT_TRUE(prefs::needs_onboarding(store().defaults()));
    w->close();
    EXPECT_EQ(Onboarding::shared(), nullptr);
    EXPECT_TRUE(store().defaults().boolean("onboarded")) << page;
    EXPECT_EQ(stored(), std::nullopt) << page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(Window, ShortcutCardsChooseTheFirstTwoSlots) {
  prefs::save(store().defaults(), Settings::defaults());
  store().defaults().set("onboardingStep", int64_t{3});
  Onboarding::show(true);
  OnboardingWindow* w = Onboarding::shared();
  ASSERT_EQ(w->step(), Step::shortcut);
  QWidget* keep = w->findChild<QWidget*>("option-keep");
  ASSERT_NE(keep, nullptr);
  QMouseEvent click(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(keep, &click);
  const Settings s = prefs::load(store().defaults());
  EXPECT_EQ(s.shortcuts[0].hold, 1);
  EXPECT_EQ(s.shortcuts[1].key, 1);
  EXPECT_FALSE(onboarding::replaces(store()));
}

// The program's preview: a view wider than its place.
void* wide_view(int32_t style) {
  auto* l = new QLabel(QString("style %1").arg(style));
  l->setObjectName("program-view");
  l->resize(1040, 400);
  return l;
}

TEST_F(Window, TheProgramsPreviewIsEmbeddedScaledDownOrLeftEmpty) {
  SwitcherPreview none(-1, QSize(520, 200));
  EXPECT_TRUE(none.empty());

  program::preview_provider() = wide_view;
  SwitcherPreview preview(-1, QSize(520, 200));
  ASSERT_FALSE(preview.empty());
  preview.resize(520, 200);
  preview.show();
  ASSERT_TRUE(testing_ui::wait_for([&] { return preview.transform().m11() < 1; }));
  EXPECT_DOUBLE_EQ(preview.transform().m11(), 0.5);  // 520 / 1040, the smaller ratio
  auto* label = preview.findChild<QLabel*>("program-view");
  ASSERT_EQ(label, nullptr);  // owned by the scene, not a child widget
  ASSERT_EQ(preview.scene()->items().size(), 1);

  SwitcherPreview small(0, QSize(2000, 2000));  // never scaled up
  small.resize(2000, 2000);
  small.show();
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(small.transform().m11(), 1.0);
}

}  // namespace
}  // namespace mirvex::lib

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new mirvex::testing_ui::UiEnvironment);
  return RUN_ALL_TESTS();
}
