// The Raycast and AltTab import dialogs over the committed fixtures, with scripted dialogs:
// what each shows, and that only a confirmed import writes (once).
#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/prefs.h"
#include "model/app_resolver.h"
#include "model/store.h"
#include "ui/alttab_import_dialog.h"
#include "ui/raycast_import_dialog.h"
#include "ui_env.h"

namespace mirvex::lib {
namespace {

namespace fs = std::filesystem;
const fs::path FIXTURES = fs::path(MIRVEX_TEST_DATA) / "fixtures";

// What the scripted dialogs were shown, in order, and what they answer.
struct Script {
  std::optional<QString> file;
  std::optional<QString> password;
  bool confirm = true;
  std::vector<QString> shown;
  QString start;

  RaycastImport::Dialogs raycast() {
    return {[this](QWidget*, const QString& start_dir) {
              start = start_dir;
              shown.push_back("choose");
              return file;
            },
            [this](QWidget*, const QString& message, const QString&) {
              shown.push_back(message);
              return password;
            },
            [this](QWidget*, const QString& message, const QString& informative) {
              shown.push_back("warn: " + message + " / " + informative);
            },
            [this](QWidget*, const QString& message, const QString& informative) {
              shown.push_back("confirm: " + message + " / " + informative);
              return confirm;
            }};
  }
  AltTabImport::Dialogs alttab() {
    return {[this](QWidget*) {
              shown.push_back("choose");
              return file;
            },
            [this](QWidget*, const QString& message, const QString&) { shown.push_back("warn: " + message); },
            [this](QWidget*, const QString& message, const QString& informative) {
              shown.push_back("confirm: " + message + " / " + informative);
              return confirm;
            }};
  }
};

class Imports : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_ui::UiEnvironment::config / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
    store_ = std::make_unique<Store>(Defaults::at_path(dir_ / "prefs.plist"));
    store_->onChange = [this] { ++changes_; };
  }
  std::string contents() const {
    std::ifstream in(dir_ / "prefs.plist");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The Mac paths of the fixtures resolve by application name, as desktop entries would.
  static raycast::BundleResolver apps() {
    return resolver({{"safari", "com.apple.Safari"},
                     {"mail", "com.apple.mail"},
                     {"notes", "com.apple.Notes"},
                     {"terminal", "com.apple.Terminal"},
                     {"calendar", "com.apple.iCal"},
                     {"maps", "com.apple.Maps"},
                     {"photos", "com.apple.Photos"},
                     {"finder", "com.apple.finder"},
                     {"calculator", "com.apple.calculator"},
                     {"xcode", "com.apple.dt.Xcode"}});
  }
  // Runs one Raycast import to its end; the count given to `done`, if it was called.
  std::optional<int> raycast(Script& script, std::optional<fs::path> from = std::nullopt) {
    std::optional<int> written;
    bool ended = false;
    auto* run = new RaycastImport::Run(*store_, script.raycast(), apps(), nullptr);
    QObject::connect(run, &RaycastImport::Run::finished, [&] { ended = true; });
    run->start(from, [&](int n) { written = n; });
    EXPECT_TRUE(testing_ui::wait_for([&] { return ended; }));
    return written;
  }

  fs::path dir_;
  std::unique_ptr<Store> store_;
  int changes_ = 0;
};

QString raycast_fixture(const char* name) { return QString::fromStdString((FIXTURES / "raycast" / name).string()); }

TEST_F(Imports, RaycastExportIsDecodedConfirmedAndWrittenOnce) {
  Script s;
  s.file = raycast_fixture("encrypted.rayconfig");
  s.password = "correct horse";
  EXPECT_EQ(raycast(s, FIXTURES / "raycast" / "plain.rayconfig"), 7);
  EXPECT_EQ(s.start, QString::fromStdString((FIXTURES / "raycast").string()));  // the export's folder
  ASSERT_EQ(s.shown.size(), 3u);
  EXPECT_EQ(s.shown[1], "Password for “encrypted”");
  EXPECT_EQ(s.shown[2],
            "confirm: Import 7 app hotkeys from Raycast? / 5 skipped: already taken by another app in the export, or ⌘ "
            "shortcuts apps use for their own commands. Turn them off in Raycast afterwards, or both apps will answer "
            "the same keys.");
  EXPECT_EQ(changes_, 1);
  const std::vector<AppHotkey> list = prefs::load(store_->defaults()).appHotkeys;
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].bundleId, "com.apple.Safari");
  EXPECT_EQ(list[0].label, "⌃⌥⌘S");
}

TEST_F(Imports, EveryFailureIsShownWithItsMessageAndWritesNothing) {
  ASSERT_TRUE(store_->defaults().set("delayMs", 200));
  changes_ = 0;
  const std::string before = contents();
  struct Case {
    const char* fixture;
    const char* password;
    const char* shown;
  };
  for (const Case& c : {
           Case{"encrypted.rayconfig", "wrong",
                "warn: Wrong password / Try again with the password you set when exporting."},
           Case{"wrong-magic.rayconfig", "",
                "warn: Not a Raycast export / Export from Raycast with Settings › Advanced › Export, then choose that "
                "file."},
           Case{"twelve-bytes.rayconfig", "",
                "warn: Not a Raycast export / Export from Raycast with Settings › "
                "Advanced › Export, then choose that file."},
           Case{"truncated.rayconfig", "correct horse",
                "warn: Couldn’t read the export / The file may be damaged, or come from a newer Raycast."},
           Case{"missing.rayconfig", "",
                "warn: Couldn’t read the export / The file may be damaged, or come from a newer Raycast."},
           Case{"empty-commands.rayconfig", "",
                "warn: No app hotkeys in this export / Raycast’s hotkeys for its own commands and extensions have no "
                "match here."},
       }) {
    Script s;
    s.file = raycast_fixture(c.fixture);
    s.password = c.password;
    EXPECT_EQ(raycast(s), std::nullopt) << c.fixture;
    ASSERT_EQ(s.shown.size(), 3u) << c.fixture;
    EXPECT_EQ(s.shown[2], c.shown) << c.fixture;
  }
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(contents(), before);
}

TEST_F(Imports, CancellingAnyStepEndsTheImportSilently) {
  Script no_file;  // the file dialog cancelled
  EXPECT_EQ(raycast(no_file), std::nullopt);
  EXPECT_EQ(no_file.shown, std::vector<QString>{"choose"});

  Script no_password;
  no_password.file = raycast_fixture("plain.rayconfig");
  EXPECT_EQ(raycast(no_password), std::nullopt);
  EXPECT_EQ(no_password.shown.size(), 2u);

  Script declined;  // "Cancel" on the confirmation
  declined.file = raycast_fixture("plain.rayconfig");
  declined.password = "";
  declined.confirm = false;
  EXPECT_EQ(raycast(declined), std::nullopt);
  EXPECT_EQ(declined.shown.size(), 3u);
  EXPECT_EQ(changes_, 0);
  EXPECT_FALSE(store_->defaults().has("appHotkeys"));
}

TEST_F(Imports, LatestExportIsTheNewestRayconfigOfTheFolders) {
  const fs::path downloads = dir_ / "Downloads", desktop = dir_ / "Desktop";
  fs::create_directories(downloads);
  fs::create_directories(desktop);
  EXPECT_EQ(RaycastImport::latest_in({downloads, desktop, dir_ / "absent"}), std::nullopt);
  for (const fs::path& f : {downloads / "old.rayconfig", desktop / "new.rayconfig", desktop / "newest.txt"})
    std::ofstream(f) << "x";
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(downloads / "old.rayconfig", now - std::chrono::hours(2));
  fs::last_write_time(desktop / "new.rayconfig", now - std::chrono::hours(1));
  EXPECT_EQ(RaycastImport::latest_in({downloads, desktop}), desktop / "new.rayconfig");
  EXPECT_EQ(RaycastImport::latestExport(false), std::nullopt);  // without full disk access
}

TEST_F(Imports, ApplicationsResolveByDesktopEntryNameOrId) {
  const fs::path early = dir_ / "early", late = dir_ / "late";
  fs::create_directories(early);
  fs::create_directories(late / "sub");
  std::ofstream(early / "org.gnome.Terminal.desktop")
      << "[Desktop Entry]\nName=Terminal\nStartupWMClass=gnome-terminal-server\n[Desktop Action new]\nName=New\n";
  std::ofstream(late / "sub" / "firefox.desktop") << "[Desktop Entry]\nName=Firefox Web Browser\n";
  std::ofstream(late / "xterm.desktop") << "[Desktop Entry]\nName=Terminal\nStartupWMClass=XTerm\n";
  const raycast::BundleResolver r = resolver(index_applications({early, late, dir_ / "absent"}));
  EXPECT_EQ(r("/System/Applications/Utilities/Terminal.app"), "gnome-terminal-server");  // the earlier folder wins
  EXPECT_EQ(r("/Applications/Firefox.app"), "firefox");  // by the entry's id, no window class
  EXPECT_EQ(r("/Applications/Firefox Web Browser.app"), "firefox");
  EXPECT_EQ(r("/Applications/Safari.app"), std::nullopt);
  EXPECT_EQ(r(""), std::nullopt);
}

TEST_F(Imports, AltTabDomainOrPickedFileIsSummedUpAndAppliedOnConfirm) {
  Script s;
  const fs::path domain = FIXTURES / "alttab" / "exceptions.plist";
  s.confirm = false;
  EXPECT_FALSE(AltTabImport::run(nullptr, *store_, s.alttab(), domain));
  ASSERT_EQ(s.shown.size(), 1u);  // present: no file dialog
  EXPECT_EQ(s.shown[0],
            "confirm: Import settings from AltTab? / Replaces mirvex’s shortcuts, look and filters with AltTab’s. Adds "
            "10 app exceptions.");
  EXPECT_EQ(changes_, 0);
  EXPECT_FALSE(store_->defaults().has("exceptions"));

  Script picked;  // no domain: the user picks AltTab's exported file
  picked.file = QString::fromStdString(domain.string());
  EXPECT_TRUE(AltTabImport::run(nullptr, *store_, picked.alttab(), std::nullopt));
  EXPECT_EQ(picked.shown.front(), "choose");
  EXPECT_EQ(changes_, 1);
  const Settings settings = prefs::load(store_->defaults());
  EXPECT_EQ(settings.exceptions.size(), 10u + Settings::defaults().exceptions.size());
  const auto plan = AltTabImport::read(domain);
  ASSERT_TRUE(plan);
  EXPECT_EQ(AltTabImport::summary(*plan),
            "Brings over these shortcuts with their filters and the thumbnails look, plus 10 app exceptions.");
}

TEST_F(Imports, AnUnreadableAltTabFileSaysSoAndWritesNothing) {
  for (const char* name : {"junk.bin", "no-such-file.plist"}) {
    Script s;
    s.file = QString::fromStdString((FIXTURES / "alttab" / name).string());
    EXPECT_FALSE(AltTabImport::run(nullptr, *store_, s.alttab(), std::nullopt)) << name;
    EXPECT_EQ(s.shown.back(), "warn: Couldn’t read AltTab’s settings") << name;
  }
  Script cancelled;
  EXPECT_FALSE(AltTabImport::run(nullptr, *store_, cancelled.alttab(), std::nullopt));
  EXPECT_EQ(cancelled.shown, std::vector<QString>{"choose"});
  EXPECT_EQ(changes_, 0);
}

}  // namespace
}  // namespace mirvex::lib

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new mirvex::testing_ui::UiEnvironment);
  return RUN_ALL_TESTS();
}
