// `--dump` on scenario files: the exact text, the accessibility-less variant, the failure, and
// properties that hold on every scenario.
#include "app/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "sys/sim/harness.h"

namespace mirvex {
namespace {

const std::string SCENARIOS = std::string(MIRVEX_TEST_DATA) + "/scenarios/";
// Bounds the wait for the worker on a slow sanitizer build; the dump returns as soon as the
// worker is idle, so this is never a timing assertion.
constexpr auto WAIT = std::chrono::seconds(60);

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> dump_of(sys::sim::Desktop d) {
  sys::sim::harness().sim.reset(std::move(d));
  std::ostringstream out;
  EXPECT_EQ(diagnostics::dump(out, WAIT), std::nullopt);
  return lines(out.str());
}

// "snapshot seq={} windows={} elapsed={:.2f}ms (cold {:.2f}ms)": the times vary, the form not.
bool snapshot_line(const std::string& line, size_t windows) {
  unsigned long long seq = 0;
  size_t n = 0;
  double warm = 0, cold = 0;
  char end[8] = {};
  if (std::sscanf(line.c_str(), "snapshot seq=%llu windows=%zu elapsed=%lfms (cold %lfms%7s", &seq, &n, &warm, &cold,
                  end) != 5)
    return false;
  const auto two_decimals = [&](std::string_view key) {
    const size_t at = line.find(key) + key.size();
    const size_t dot = line.find('.', at), ms = line.find("ms", at);
    return dot != std::string::npos && ms == dot + 3;
  };
  return n == windows && std::string_view(end) == ")" && two_decimals("elapsed=") && two_decimals("(cold ");
}

TEST(Dump, PrintsTheModelAndBothLists) {
  const auto out = dump_of(sys::sim::load_scenario(SCENARIOS + "dump.json"));
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(snapshot_line(out[0], 7)) << out[0];
  // Found by the remote-token search (603 and 605 are on Spaces not shown); 604 cannot be
  // found at all; 606 belongs to an accessory app and 690 to this process, so neither is asked.
  const std::vector<std::string> expected = {
      "visible spaces [1]",
      R"(  wid=601 pid=501 alpha=1 1440x877.25 at 10.5,20 onscreen=true spaces=[1] ax=Found { subrole_ok: true } min=false fs=false title=Some("Report \"Q3\""))",
      "  wid=602 pid=501 alpha=1 300x200 at 40,40 onscreen=true spaces=[1] ax=Found { subrole_ok: false } min=false "
      "fs=false title=None",
      R"(  wid=603 pid=502 alpha=0.5 800x600 at 0,0 onscreen=false spaces=[2] ax=Found { subrole_ok: true } min=false fs=false title=Some("Photo"))",
      "  wid=604 pid=502 alpha=1 500x400 at 60,60 onscreen=true spaces=[1] ax=NotFound min=false fs=false title=None",
      R"(  wid=605 pid=502 alpha=1 1440x900 at 0,0 onscreen=false spaces=[9] ax=Found { subrole_ok: true } min=false fs=true title=Some("Movie"))",
      "  wid=606 pid=503 alpha=1 30x20 at 1200,0 onscreen=true spaces=[1] ax=Pending min=false fs=false title=None",
      "  wid=690 pid=4242 alpha=1 200x100 at 500,300 onscreen=true spaces=[1] ax=Pending min=false fs=false title=None",
      "user spaces [1, 2]",
      "list spaces=All",
      R"(  601 501 - Report "Q3" )",
      "  603 502 2 Photo ",
      "  605 502 - Movie fs",
      "  - 504 - Idle",
      "list spaces=Visible",
      R"(  601 501 - Report "Q3" )",
      "  - 504 - Idle",
  };
  EXPECT_EQ(std::vector<std::string>(out.begin() + 1, out.end()), expected);
}

TEST(Dump, WithoutAccessibilityPrintsTheWindowServerView) {
  auto d = sys::sim::load_scenario(SCENARIOS + "dump.json");
  d.ax_trusted = false;
  sys::sim::harness().sim.clear_journal();
  const auto out = dump_of(d);
  ASSERT_GT(out.size(), 3u);
  EXPECT_EQ(out[2], "AX: not trusted");
  EXPECT_EQ(out[3],
            "  wid=601 pid=501 alpha=1 1440x877.25 at 10.5,20 onscreen=true spaces=[1] ax=Pending min=false fs=false "
            "title=None");
  for (const std::string& line : out) {
    if (line.starts_with("  wid=")) {
      EXPECT_NE(line.find(" ax=Pending "), std::string::npos) << line;
    }
  }
  const auto journal = sys::sim::harness().sim.journal();
  EXPECT_TRUE(journal.ax_calls.empty());  // nothing asked of any application
  EXPECT_EQ(journal.ax_prompts, 0);       // and no prompt
}

TEST(Dump, StopsWhenTheWindowServerGivesNoList) {
  auto d = sys::sim::load_scenario(SCENARIOS + "dump.json");
  d.faults.window_list_fails = true;
  sys::sim::harness().sim.reset(d);
  std::ostringstream out;
  EXPECT_EQ(diagnostics::dump(out, WAIT), "window server returned no list");
  EXPECT_EQ(out.str(), "");
}

TEST(Dump, EveryScenarioListsEachWindowOnceAndVisibleNeverLongerThanAll) {
  for (const char* file : {"dump.json", "small.json", "office.json", "crowd.json"}) {
    const auto out = dump_of(sys::sim::load_scenario(SCENARIOS + file));
    std::set<std::string> wids;
    size_t all = 0, visible = 0, *counting = nullptr;
    for (const std::string& line : out) {
      if (line.starts_with("  wid=")) {
        EXPECT_TRUE(wids.insert(line.substr(0, line.find(' ', 6))).second) << file << line;
      }
      if (line == "list spaces=All") {
        counting = &all;
      } else if (line == "list spaces=Visible") {
        counting = &visible;
      } else if (counting) {
        ++*counting;
      }
    }
    EXPECT_GT(wids.size(), 0u) << file;
    EXPECT_GT(all, 0u) << file;
    EXPECT_LE(visible, all) << file;
  }
}

}  // namespace
}  // namespace mirvex
