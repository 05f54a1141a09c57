#include "app/cli.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/prefs.h"
#include "core/settings.h"

namespace mirvex {
namespace {

cli::Command parse(std::vector<const char*> args) {
  args.insert(args.begin(), "mirvex");
  return cli::parse(static_cast<int>(args.size()), args.data());
}

TEST(CliTest, OnlyTheFirstArgumentIsAFlag) {
  struct Case {
    std::vector<const char*> args;
    cli::Kind kind;
  };
  const Case cases[] = {
      {{}, cli::Kind::Run},
      {{"--bench"}, cli::Kind::Bench},
      {{"--restore"}, cli::Kind::Restore},
      {{"--screen-access"}, cli::Kind::ScreenAccess},
      {{"--shot-panel", "/tmp/x"}, cli::Kind::ShotPanel},
      {{"--shot-panel"}, cli::Kind::ShotPanel},  // the missing directory stops later
      {{"--shot-panel-live", "/tmp/x"}, cli::Kind::ShotPanelLive},
      {{"--focus", "812", "77"}, cli::Kind::Focus},
      {{"--dump"}, cli::Kind::Dump},
      {{"--help"}, cli::Kind::Help},
      {{"-h"}, cli::Kind::Help},
      {{"--version"}, cli::Kind::Version},
      {{"--frobnicate"}, cli::Kind::Run},         // unknown: starts the application
      {{"-delayMs", "0"}, cli::Kind::Run},        // a preference argument
      {{"-delayMs", "--bench"}, cli::Kind::Run},  // a flag later on is no flag
      {{"--bench-x"}, cli::Kind::Run},
      {{""}, cli::Kind::Run},
  };
  for (const Case& c : cases) {
    const cli::Command cmd = parse(c.args);
    EXPECT_EQ(cmd.kind, c.kind) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(cmd.args.size(), c.args.size());
    EXPECT_EQ(cmd.operand(), c.args.size() > 1 ? std::optional<std::string_view>(c.args[1]) : std::nullopt);
  }
}

class ShotDirTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirvex-shots-XXXXXX";
    root_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(ShotDirTest, CreatesNestedDirectories) {
  const std::filesystem::path dir = root_ / "a" / "b" / "c";
  EXPECT_EQ(cli::shot_dir(dir.string()), dir.string());
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(cli::shot_dir(dir.string()), dir.string());  // an existing one is fine
}

TEST_F(ShotDirTest, MissingOrUncreatableDirectoryStops) {
  EXPECT_DEATH(cli::shot_dir(std::nullopt), "--shot-\\* <dir>");
  EXPECT_DEATH(cli::shot_dir(""), "--shot-\\* <dir>");
  const std::filesystem::path file = root_ / "plain";
  std::ofstream(file) << "x";
  EXPECT_DEATH(cli::shot_dir((file / "sub").string()), "cannot create the shot directory");
  EXPECT_DEATH(cli::shot_dir(file.string()), "cannot create the shot directory");
}

// A Wayland session without an X server is refused with a message; everything that needs no
// server still runs there.
TEST(CliTest, OnlyAWaylandSessionWithoutXIsRefused) {
  struct Case {
    cli::Kind kind;
    const char* display;
    const char* wayland;
    const char* sim;
    bool refused;
  };
  const Case cases[] = {
      {cli::Kind::Run, nullptr, "wayland-0", nullptr, true},
      {cli::Kind::Dump, "", "wayland-0", nullptr, true},             // an empty DISPLAY is no display
      {cli::Kind::Run, ":0", "wayland-0", nullptr, false},           // XWayland
      {cli::Kind::Run, nullptr, nullptr, nullptr, false},            // no session at all: the usual error later
      {cli::Kind::Run, nullptr, "wayland-0", "s.json", false},       // the simulated desktop
      {cli::Kind::ShotPanel, nullptr, "wayland-0", nullptr, false},  // off-screen pictures
  };
  for (const Case& c : cases) {
    const auto why = cli::unsupported_session(c.kind, c.display, c.wayland, c.sim);
    EXPECT_EQ(why.has_value(), c.refused) << (c.display ? c.display : "-") << " " << (c.sim ? c.sim : "-");
    if (why) {
      EXPECT_NE(why->find("needs an X11 session"), std::string::npos) << *why;
    }
  }
}

// `word` stands in `text` as a whole word (a key such as "size" inside "titlesSizePct" does not count).
bool names(const std::string& text, const std::string& word) {
  const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !part(text[at - 1])) && (end == text.size() || !part(text[end]))) return true;
  }
  return false;
}

// The manual page is written by hand: it must name every flag the usage lists and every key the
// preferences file holds.
TEST(CliTest, ManualNamesEveryFlagAndPreferenceKey) {
  std::ifstream in(std::string(MIRVEX_TEST_DATA) + "/../packaging/mirvex.1");
  ASSERT_TRUE(in) << "packaging/mirvex.1";
  std::string man((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t at; (at = man.find("\\-")) != std::string::npos;) man.replace(at, 2, "-");  // roff's hyphen

  std::ostringstream help;
  cli::print_help(help);
  std::istringstream lines(help.str());
  int flags = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  -") || line.starts_with("  -key")) continue;
    const std::string flag = line.substr(2, line.find(' ', 2) - 2);
    ++flags;
    EXPECT_TRUE(names(man, flag)) << flag << " is in --help but not in the manual";
  }
  EXPECT_GE(flags, 3);  // the usage's flag lines were found at all

  Settings settings = Settings::defaults();
  prefs::Io io = prefs::Io::writer();
  prefs::fields(io, settings);
  for (const auto& [key, value] : io.pairs())
    EXPECT_TRUE(names(man, key)) << key << " is a preference key but not in the manual";
}

}  // namespace
}  // namespace mirvex
