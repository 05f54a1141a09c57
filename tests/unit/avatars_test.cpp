// Browser profile badges as the summon shell builds them: page titles without the browser's
// suffix, the picture from the profile store, letters and the incognito mark, the cache.
#include "app/profile_badge.h"

#include <QApplication>
#include <QImage>

#include "app/summon.h"
#include "spine_fixture.h"

namespace mirvex::testing_spine {
namespace {

constexpr Pid CHROME = 10, EDITOR = 20;

class AvatarsTest : public SpineTest {
 protected:
  std::filesystem::path chrome() const { return root_ / "google-chrome"; }

  // A profile store with "Work" (with a picture, in "Profile 1") and "Home" (without).
  void store() {
    testing_config::spit(
        chrome() / "Local State",
        R"({"profile": {"info_cache": {"Profile 1": {"name": "Work"}, "Default": {"name": "Home"}}}})");
    QImage red(96, 96, QImage::Format_ARGB32);
    red.fill(Qt::red);
    std::filesystem::create_directories(chrome() / "Profile 1");
    ASSERT_TRUE(red.save(QString::fromStdString((chrome() / "Profile 1" / "Google Profile Picture.png").string())));
  }

  // Chrome's windows and an editor whose title happens to hold the marker.
  State& browsers(std::vector<std::string> titles) {
    std::vector<sys::sim::Window> windows;
    Wid wid = 101;
    for (const std::string& t : titles) {
      windows.push_back(window(wid++, CHROME));
      windows.back().title = t;
    }
    windows.push_back(window(201, EDITOR));
    windows.back().title = "Notes - Google Chrome - Work";
    State& s = use(desktop({app(CHROME, "Google Chrome", "Google-chrome"), app(EDITOR, "Editor")}, windows, CHROME));
    snapshot(s);
    // Titles come from the accessibility worker, which this test does not run.
    for (const sys::sim::Window& w : windows) s.model.windows.at(w.wid).title = w.title;
    return s;
  }

  std::vector<PanelItem> rows(State& s, std::vector<Entry> list) { return panel_rows(s, list); }
  std::vector<PanelItem> window_rows(State& s, std::vector<Wid> wids) {
    std::vector<Entry> list;
    for (Wid w : wids) {
      entry::Window e;
      e.wid = w;
      e.pid = s.model.windows.at(w).info.pid;
      e.title = s.model.windows.at(w).title.value_or("");
      list.push_back(e);
    }
    return rows(s, list);
  }

  static QColor centre(const QImage& img) { return img.pixelColor(img.width() / 2, img.height() / 2); }
};

TEST_F(AvatarsTest, RowsShowThePageTitleWithTheProfilesBadge) {
  store();
  State& s = browsers({"Inbox - Google Chrome - Work", "Docs - Google Chrome (Incognito)", "Plain page",
                       "Cal - Google Chrome - Personal (Home)", "Odd - Google Chrome - ???"});
  const auto r = window_rows(s, {101, 102, 103, 104, 105, 201});
  EXPECT_EQ(r[0].row.title, "Inbox");
  ASSERT_FALSE(r[0].profile.isNull());
  EXPECT_EQ(centre(r[0].profile), QColor(Qt::red)) << "the profile's own picture";
  EXPECT_EQ(r[1].row.title, "Docs");
  ASSERT_FALSE(r[1].profile.isNull());
  EXPECT_LT(r[1].profile.pixelColor(2, 2).lightness(), 80) << "the incognito mark on dark grey";
  EXPECT_EQ(r[2].row.title, "Plain page");
  EXPECT_TRUE(r[2].profile.isNull()) << "no profile in the title, no badge";
  EXPECT_EQ(r[3].row.title, "Cal");
  ASSERT_FALSE(r[3].profile.isNull()) << "Home has no picture: a letter";
  EXPECT_EQ(r[3].profile.pixelColor(0, 0).alpha(), 0) << "a disc, clear in the corners";
  EXPECT_EQ(r[4].row.title, "Odd");
  EXPECT_TRUE(r[4].profile.isNull()) << "no letter or digit, no picture: no badge";
  EXPECT_EQ(r[5].row.title, "Notes - Google Chrome - Work") << "another application's title stays whole";
  EXPECT_TRUE(r[5].profile.isNull());
  EXPECT_EQ(s.avatars->kept(), 2u) << "the picture and the incognito mark are kept, letters are not";
}

TEST_F(AvatarsTest, AnAppRowTakesTheProfileOfItsMostRecentWindow) {
  store();
  State& s = browsers({"Cal - Google Chrome - Home", "Inbox - Google Chrome - Work"});
  s.model.apply(ev::Focused{102});
  const auto r = rows(s, {entry::App{CHROME, "Google Chrome"}, entry::App{EDITOR, "Editor"}});
  EXPECT_EQ(r[0].row.title, "Google Chrome") << "the application's name stays";
  ASSERT_FALSE(r[0].profile.isNull());
  EXPECT_EQ(centre(r[0].profile), QColor(Qt::red)) << "Work, from window 102";
  EXPECT_TRUE(r[1].profile.isNull());
}

TEST_F(AvatarsTest, AMissingOrMalformedStoreGivesLettersAndALogLine) {
  State& s = browsers({"Inbox - Google Chrome - Work"});
  auto r = window_rows(s, {101});
  ASSERT_FALSE(r[0].profile.isNull()) << "no Local State: the letter";
  EXPECT_NE(centre(r[0].profile), QColor(Qt::red));
  EXPECT_EQ(s.avatars->kept(), 0u);

  testing_config::spit(chrome() / "Local State", R"({"profile": {"info_cache": )");
  r = window_rows(s, {101});
  ASSERT_FALSE(r[0].profile.isNull());
  EXPECT_EQ(count("profile: "), 1u) << "the malformed store is named once per read";

  // The picture appears later: found at the next summon, since letters are not kept.
  store();
  r = window_rows(s, {101});
  EXPECT_EQ(centre(r[0].profile), QColor(Qt::red));
  EXPECT_EQ(s.avatars->kept(), 1u);
  // Once found it stays, even when the store goes.
  std::filesystem::remove_all(chrome());
  r = window_rows(s, {101});
  EXPECT_EQ(centre(r[0].profile), QColor(Qt::red));
}

TEST_F(AvatarsTest, AProfileWhosePictureFileIsMissingOrBrokenGetsItsLetter) {
  store();
  testing_config::spit(chrome() / "Profile 1" / "Google Profile Picture.png", "not a png");
  State& s = browsers({"Inbox - Google Chrome - Work"});
  const auto r = window_rows(s, {101});
  ASSERT_FALSE(r[0].profile.isNull());
  EXPECT_NE(centre(r[0].profile), QColor(Qt::red));
  EXPECT_EQ(s.avatars->kept(), 0u);
}

TEST(ProfileImages, LetterColourIsTheKeys) {
  const QImage a = profile_initial("Personal (Work)"), b = profile_initial("Personal (Work)");
  const QImage c = profile_initial("Work");
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), QSize(PROFILE_BADGE_PX, PROFILE_BADGE_PX));
  // The colour sits at the disc's rim, clear of the letter.
  const QColor rim_a = a.pixelColor(PROFILE_BADGE_PX / 2, 3), rim_c = c.pixelColor(PROFILE_BADGE_PX / 2, 3);
  EXPECT_EQ(rim_a.alpha(), 255);
  EXPECT_EQ(profile::letter_colour("Personal (Work)") == profile::letter_colour("Work"), rim_a == rim_c);
  EXPECT_TRUE(profile_initial("(?)").isNull());
}

}  // namespace
}  // namespace mirvex::testing_spine

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
