// A setting written through the settings library's store reaches the running switcher at once:
// the mirvex application runs here on the X test display (its real start-up, hooks and Qt loop),
// the store runs its onChange into the program's `changed` callback as the library's controller
// does, and the switcher is driven with real key presses (xdotool). Skips without the display.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/panel.h"
#include "app/qt_main_queue.h"
#include "app/settings.h"
#include "app/state.h"
#include "model/store.h"
#include "sys/port.h"

namespace mirvex {
namespace {

std::string display_name() {
  std::ifstream f(std::string(MIRVEX_X11_ENV) + "/display");
  std::string display;
  f >> display;
  return display;
}

// Runs the Qt loop until `done` holds (true) or `ms` pass (false).
bool pump_until(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Whether `condition` holds at any moment in the next `ms` milliseconds.
bool ever(const std::function<bool()>& condition, int ms) { return pump_until(condition, ms); }

template <class T>
T read_state(const std::function<T(State&)>& f) {
  T out{};
  with_state([&](State& s) { out = f(s); });
  return out;
}

bool session_open() {
  return read_state<bool>([](State& s) { return s.session_active(); });
}
bool panel_visible() {
  return read_state<bool>([](State& s) { return s.panel && s.panel->window() && s.panel->window()->isVisible(); });
}

// Holds Super and presses Tab, as a user summons the switcher.
void summon() { ASSERT_EQ(std::system("xdotool keydown super key Tab"), 0); }
void release() { ASSERT_EQ(std::system("xdotool keyup super"), 0); }

pid_t client(const std::string& title) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::execl(MIRVEX_XCLIENT, MIRVEX_XCLIENT, "-t", title.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  FILE* in = ::fdopen(fds[0], "r");
  unsigned wid = 0;
  const bool mapped = std::fscanf(in, "%u", &wid) == 1;
  std::fclose(in);
  return mapped ? pid : -1;
}

TEST(SettingsApply, AStoreWriteChangesTheRunningSwitcherAtOnce) {
  const std::string display = display_name();
  if (display.empty() || !QApplication::instance()) GTEST_SKIP() << "no X test display";
  char tmpl[] = "/tmp/mirvex-apply-XXXXXX";
  const std::filesystem::path config = ::mkdtemp(tmpl);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ASSERT_TRUE(Defaults().set("onboarded", true));  // past the first run, as a user's file is

  std::vector<pid_t> clients{client("first"), client("second")};
  for (pid_t p : clients) ASSERT_GT(p, 0);

  QtMainQueue queue;
  sys::Selected selected = sys::select_backend(queue, nullptr);
  ASSERT_TRUE(selected.backend) << selected.error;
  sys::install(*selected.backend, queue);

  // The steps run inside the application's loop, once start-up is done.
  queue.post([&] {
    // The settings window opens as the status item opens it: the program saves its record
    // first, so the store starts from the program's values.
    with_state([](State& s) { settings::show(s); });
    EXPECT_TRUE(pump_until([] { return read_state<bool>([](State& s) { return s.settings_window_open; }); }, 3000));
    lib::Store store{Defaults()};
    store.onChange = [] { settings::changed(-2); };  // the controller's onChange

    // As configured: Super+Tab summons.
    summon();
    EXPECT_TRUE(pump_until(session_open, 3000)) << "no session before the change";
    release();
    EXPECT_TRUE(pump_until([] { return !session_open(); }, 3000));

    // The first shortcut turned off in the store: the running switcher lets the chord go.
    store.field("shortcuts", 0, "enabled", true).set(false);
    EXPECT_FALSE(read_state<bool>([](State& s) { return s.settings.shortcuts.at(0).enabled; }));
    summon();
    EXPECT_FALSE(ever(session_open, 800)) << "the disabled shortcut still summons";
    release();

    // Back on, with a long first-show delay: the session opens, the panel waits for the delay.
    store.number("delayMs", 10).set(796);
    store.field("shortcuts", 0, "enabled", false).set(true);
    EXPECT_EQ(read_state<int>([](State& s) { return static_cast<int>(s.settings.delayMs); }), 800);
    summon();
    EXPECT_TRUE(pump_until(session_open, 3000)) << "no session after turning the shortcut back on";
    EXPECT_FALSE(ever(panel_visible, 400)) << "the panel did not wait for the new delay";
    EXPECT_TRUE(pump_until(panel_visible, 3000)) << "the panel never showed";
    release();
    pump_until([] { return !session_open(); }, 3000);
    QCoreApplication::exit(0);
  });
  EXPECT_EQ(run(false, {}), 0);

  for (pid_t p : clients) ::kill(p, SIGKILL), ::waitpid(p, nullptr, 0);
  std::filesystem::remove_all(config);
}

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
  std::unique_ptr<QApplication> app;
  const std::string display = mirvex::display_name();
  if (!display.empty()) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    app = std::make_unique<QApplication>(argc, argv);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
