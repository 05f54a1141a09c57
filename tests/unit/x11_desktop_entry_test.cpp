// The autostart entry's Exec line for program paths a user may really have.
#include "sys/x11/desktop_entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mirvex::sys::x11 {
namespace {

TEST(DesktopEntry, ExecArgumentIsQuotedAndEscaped) {
  struct Case {
    std::string_view path;
    std::optional<std::string> exec;
  };
  const Case cases[] = {
      {"/usr/bin/mirvex", "/usr/bin/mirvex"},
      {"/opt/my apps/mirvex", R"("/opt/my apps/mirvex")"},
      {"/home/a/100%/mirvex", "/home/a/100%%/mirvex"},          // not a field code
      {"/home/a/$HOME/mirvex", R"("/home/a/\\$HOME/mirvex")"},  // quoted, escaped, key-file escaped
      {R"(/home/a\b/mirvex)", R"("/home/a\\\\b/mirvex")"},
      {R"(/home/"q"/mirvex)", R"("/home/\\"q\\"/mirvex")"},
      {"/home/a\nb/mirvex", std::nullopt},  // no way to write a newline
  };
  for (const Case& c : cases) EXPECT_EQ(exec_argument(c.path), c.exec) << c.path;
}

// The desktop's own validator accepts the entries, quoting included.
TEST(DesktopEntry, AutostartEntriesValidate) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) GTEST_SKIP() << "no desktop-file-validate";
  char tmpl[] = "/tmp/mirvex-entry-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  for (std::string_view program : {"/usr/bin/mirvex", "/opt/my apps/mirvex", "/home/a/$x 100%/mirvex"}) {
    const auto entry = autostart_entry(program);
    ASSERT_TRUE(entry) << program;
    const std::filesystem::path file = dir / "org.mirvex.mirvex.desktop";
    std::ofstream(file) << *entry;
    EXPECT_EQ(std::system(("desktop-file-validate " + file.string()).c_str()), 0) << *entry;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mirvex::sys::x11
