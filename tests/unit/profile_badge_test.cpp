#include "core/profile_badge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace mirvex::profile {
namespace {

constexpr std::string_view CHROME = "com.google.Chrome";

TEST(ProfileBadge, TitleKeySplitsAtTheLastMarker) {
  struct Case {
    std::string_view bundle, title, shown;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {CHROME, "Inbox - Google Chrome - Work", "Inbox", "Work"},
      {"Google-chrome", "Inbox - Google Chrome - Work", "Inbox", "Work"},
      {"Chromium", "Inbox - Chromium - Work", "Inbox", "Work"},
      {CHROME, "Docs - Google Chrome (Incognito)", "Docs", "(Incognito)"},
      {CHROME, " - Google Chrome (Incognito)", "", "(Incognito)"},
      {CHROME, "Google Chrome (Incognito)", "Google Chrome (Incognito)", std::nullopt},
      // The page's own title holds the marker: only the last one ends the page title.
      {CHROME, "Why - Google Chrome - is fast - Google Chrome - Personal", "Why - Google Chrome - is fast", "Personal"},
      {CHROME, "Notes on  - Google Chrome (Incognito) - Google Chrome - Work", "Notes on  - Google Chrome (Incognito)",
       "Work"},
      {CHROME, "Plain page - Google Chrome", "Plain page - Google Chrome", std::nullopt},
      {CHROME, "", "", std::nullopt},
      {CHROME, "Trailing - Google Chrome - ", "Trailing", ""},
      // Another application's window never gets a badge, whatever its title.
      {"org.example.editor", "Inbox - Google Chrome - Work", "Inbox - Google Chrome - Work", std::nullopt},
      {"Chromium", "Inbox - Google Chrome - Work", "Inbox - Google Chrome - Work", std::nullopt},
      {"", "x - Google Chrome (Incognito)", "x - Google Chrome (Incognito)", std::nullopt},
  };
  for (const Case& c : cases) {
    const TitleKey k = title_key(c.bundle, c.title);
    EXPECT_EQ(k.title, c.shown) << c.title;
    EXPECT_EQ(k.key, c.key) << c.title;
  }
}

TEST(ProfileBadge, ProfileNameLetterAndColour) {
  struct Case {
    std::string_view key, name;
    std::optional<char> letter;
  };
  const Case cases[] = {
      {"Personal (Work)", "Work", 'w'},
      {"Work", "Work", 'w'},
      {"(Work)", "(Work)", 'w'},
      {"A (B) (C)", "C", 'c'},
      {"Ünïcode 9 lives", "Ünïcode 9 lives", 'n'},
      {"  42", "  42", '4'},
      {"ÄÖÜ", "ÄÖÜ", std::nullopt},
      {"", "", std::nullopt},
      {"x ()", "", std::nullopt},
      {"no close (", "no close (", 'n'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(profile_name(c.key), c.name) << c.key;
    EXPECT_EQ(letter(c.key), c.letter) << c.key;
  }
  // djb2 with xor over the bytes: "a" is (5381 × 33) ^ 97 = 177604, and 177604 mod 8 = 4.
  EXPECT_EQ(letter_colour("a"), 4u);
  EXPECT_EQ(letter_colour(""), 5381u % 8);
  EXPECT_EQ(letter_colour("Personal (Work)"), letter_colour("Personal (Work)"));
  EXPECT_LT(letter_colour("Personal (Work)"), 8u);
  size_t differ = 0;  // the colour depends on the whole key, not on the letter
  for (std::string_view k : {"Work", "Personal (Work)", "Other (Work)", "work", "Wo rk"})
    differ += letter_colour(k) != letter_colour("Work");
  EXPECT_GT(differ, 0u);
}

class LocalState : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() / ("profile_badge_test." + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "google-chrome");
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  void write(const std::string& text) {
    std::ofstream(root / "google-chrome" / "Local State", std::ios::binary) << text;
  }
  std::optional<std::string> path_for(std::string_view key) {
    return picture_path(*browser_for(CHROME), key, root.string());
  }
  std::string picture(std::string_view folder) {
    return (root / "google-chrome" / folder / "Google Profile Picture.png").string();
  }

  std::filesystem::path root;
};

TEST_F(LocalState, TheFirstProfileWithTheNameInFileOrderWins) {
  write(R"({"profile": {"info_cache": {
      "Profile 3": {"name": 7},
      "Profile 2": {"name": "Work"},
      "Default": {"name": "Work"},
      "Profile 1": {"name": "Home", "gaia_picture_file_name": "x.png"}}}})");
  EXPECT_EQ(path_for("Personal (Work)"), picture("Profile 2"));
  EXPECT_EQ(path_for("Home"), picture("Profile 1"));
  EXPECT_EQ(path_for("Nobody"), std::nullopt);
  EXPECT_EQ(path_for("7"), std::nullopt) << "a name that is not text matches nothing";
}

TEST_F(LocalState, MissingMalformedOrHugeStoresGiveNoPicture) {
  EXPECT_EQ(path_for("Work"), std::nullopt) << "no Local State";
  const std::string bad[] = {
      "",
      "{",
      "not json at all",
      R"({"profile": {"info_cache": {"Default": {"name": "Work"}})",  // cut short
      R"({"profile": {"info_cache": []}})",
      R"({"profile": []})",
      R"({"profile": {}})",
      R"([{"profile": {"info_cache": {"Default": {"name": "Work"}}}}])",
      R"({"profile": {"info_cache": {"Default": "Work"}}})",
      R"({"profile": {"info_cache": {"../../.ssh": {"name": "Work"}}}})",  // would leave the folder
      std::string(200000, '[') + std::string(200000, ']'),                 // deep nesting
  };
  for (const std::string& text : bad) {
    write(text);
    EXPECT_EQ(path_for("Work"), std::nullopt) << text.substr(0, 80);
  }
  // Larger than the limit: refused without being read (a sparse file costs no disk).
  write(R"({"profile": {"info_cache": {"Default": {"name": "Work"}}}})");
  std::filesystem::resize_file(root / "google-chrome" / "Local State", LOCAL_STATE_MAX + 1);
  EXPECT_EQ(path_for("Work"), std::nullopt);
  // A folder in the file's place.
  std::filesystem::remove(root / "google-chrome" / "Local State");
  std::filesystem::create_directories(root / "google-chrome" / "Local State");
  EXPECT_EQ(path_for("Work"), std::nullopt);
}

TEST_F(LocalState, NeverWritesTheStore) {
  const std::string text = R"({"profile": {"info_cache": {"Default": {"name": "Work"}}}})";
  write(text);
  const auto file = root / "google-chrome" / "Local State";
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);  // read-only is enough
  const auto before = std::filesystem::last_write_time(file);
  EXPECT_EQ(path_for("Work"), picture("Default"));
  EXPECT_EQ(std::filesystem::last_write_time(file), before);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

TEST(ProfileBadge, ConfigHomeFollowsXdgThenHome) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string keep_xdg = xdg ? xdg : "", keep_home = home ? home : "";
  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(config_home(), "/x/config");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the browser does
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(config_home(), "/home/u/.config");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(config_home(), std::nullopt);
  if (xdg) ::setenv("XDG_CONFIG_HOME", keep_xdg.c_str(), 1);
  if (home) ::setenv("HOME", keep_home.c_str(), 1);
}

}  // namespace
}  // namespace mirvex::profile
