// Installed applications on Linux through GIO, over desktop files in a private
// XDG_DATA_HOME: which entry a client belongs to, and which entry an application path names
// (the Raycast import's path → bundle identifier).
#include "sys/x11/desktop_apps.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace mirvex::sys::x11 {
namespace {

namespace fs = std::filesystem;

class DesktopAppsTest : public ::testing::Test {
 protected:
  // GIO reads the data folders once, at its first use in the process: they are set here,
  // before any test of this program runs. GIO leaves out entries whose program is not on PATH,
  // so the stand-ins run `true`.
  static void SetUpTestSuite() {
    DIR = fs::temp_directory_path() / ("mirvex-desktop-apps-" + std::to_string(::getpid()));
    const fs::path apps = DIR / "applications";
    fs::create_directories(apps);
    auto entry = [&](const std::string& file, const std::string& body) {
      std::ofstream(apps / file) << "[Desktop Entry]\nType=Application\n" << body;
    };
    entry("xterm.desktop", "Name=XTerm\nExec=xterm\nStartupWMClass=XTerm\n");
    entry("org.gnome.Terminal.desktop", "Name=Terminal\nExec=true\n");
    entry("firefox-esr.desktop", "Name=Firefox\nExec=true %u\n");
    entry("helper.desktop", "Name=Helper\nExec=true\nNoDisplay=true\n");
    ::setenv("XDG_DATA_HOME", DIR.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (DIR / "none").c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(DIR); }

  static std::string id(const std::optional<DesktopApp>& a) { return a ? a->id : "none"; }

  static inline fs::path DIR;
  DesktopApps apps;
};

TEST_F(DesktopAppsTest, ClientsFindTheirEntryByGtkIdStartupClassOrClassAsId) {
  const struct {
    std::optional<std::string> gtk, klass, instance;
    std::string want;
  } cases[] = {
      {"org.gnome.Terminal", "Gnome-terminal", "gnome-terminal-server", "org.gnome.Terminal"},
      {std::nullopt, "XTerm", "xterm", "xterm"},
      {std::nullopt, "Firefox-esr", "Navigator", "firefox-esr"},  // the class is the id, in other letter case
      {std::nullopt, "Helper", "helper", "none"},                 // an entry that is not shown
      {std::nullopt, "Unknown", "unknown", "none"},
      {std::nullopt, std::nullopt, std::nullopt, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(id(apps.for_client(c.gtk, c.klass, c.instance)), c.want) << c.want;
}

TEST_F(DesktopAppsTest, ApplicationPathsNameTheirEntryByFileProgramOrName) {
  const fs::path xterm = DIR / "applications" / "xterm.desktop";
  EXPECT_EQ(id(apps.for_path(xterm.string())), "xterm");
  EXPECT_EQ(id(apps.for_path("/Applications/Firefox.app")), "firefox-esr") << "by the entry's name";
  EXPECT_EQ(id(apps.for_path("/Applications/Terminal.app")), "org.gnome.Terminal") << "by the id's last part";
  EXPECT_EQ(id(apps.for_path("/Applications/Nothing.app")), "none");
  EXPECT_EQ(id(apps.for_path("")), "none");
  if (const auto a = apps.by_id("xterm"); a && !a->executable.empty()) {
    EXPECT_EQ(id(apps.for_path(a->executable)), "xterm") << "by its program";
  }

  std::vector<std::string> installed;
  for (const InstalledApp& a : apps.installed()) installed.push_back(a.bundle_id);
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(installed, (std::vector<std::string>{"firefox-esr", "org.gnome.Terminal", "xterm"}));
}

}  // namespace
}  // namespace mirvex::sys::x11
