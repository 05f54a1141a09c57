// The hotkey recorder end to end on the X test display: the mirvex application runs here (its
// real start-up, hot keys and Qt loop), beside the App Shortcuts pane, whose store calls the
// program's `changed` callback as the library's controller does. Keys are typed with xdotool:
// a recorded chord is stored and the running switcher registers it at once (pressing it
// launches the app); the key caps follow the active layout (us, de); a chord another program
// holds is refused; a chord of another target is taken over; Escape cancels.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/app.h"
#include "app/qt_main_queue.h"
#include "app/settings.h"
#include "core/keys.h"
#include "model/hotkeys.h"
#include "sys/port.h"
#include "ui/app_shortcuts_pane.h"
#include "ui/hotkey_recorder.h"
#include "ui/hotkey_targets_loader.h"
#include "ui/keyboard_layout.h"
#include "ui/recorder_popover.h"

namespace mirvex {
namespace {

std::string display_name() {
  std::ifstream f(std::string(MIRVEX_X11_ENV) + "/display");
  std::string display;
  f >> display;
  return display;
}

bool pump_until(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

std::string output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

void sh(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The windows of the xterm the hotkey launches (its desktop entry titles it "launched").
std::string launched() { return output("xdotool search --name '^launched$' 2>/dev/null"); }
void end_launched() {
  for (const std::string& pid :
       {output("for w in $(xdotool search --name '^launched$'); do xdotool getwindowpid $w; done")})
    if (!pid.empty()) std::system(("kill " + pid + " 2>/dev/null").c_str());
}

struct Entry {
  int64_t code = -1, mods = -1;
  std::string label;
  bool operator==(const Entry&) const = default;
};
Entry entry(const lib::Store& store, const std::string& id) {
  const std::optional<plist::Dict> e = lib::Hotkeys::entry(store, id);
  if (!e) return {};
  return {lib::field_value<int64_t>(*e, "code", -1), lib::field_value<int64_t>(*e, "mods", -1),
          lib::field_value<std::string>(*e, "label", "")};
}

TEST(Recorder, RecordsRegistersRefusesAndTakesOver) {
  if (display_name().empty() || !QApplication::instance()) GTEST_SKIP() << "no X test display";
  if (std::system("command -v xdotool >/dev/null && command -v xterm >/dev/null && command -v setxkbmap >/dev/null"))
    GTEST_SKIP() << "xdotool, xterm or setxkbmap missing";

  QtMainQueue queue;
  sys::Selected selected = sys::select_backend(queue, nullptr);
  ASSERT_TRUE(selected.backend) << selected.error;
  sys::install(*selected.backend, queue);
  ASSERT_TRUE(Defaults().set("onboarded", true));  // past the first run, as a user's file is

  queue.post([&] {
    sh("setxkbmap -layout us");
    lib::Store store{Defaults()};
    store.onChange = [] { settings::changed(-2); };  // the controller's onChange
    lib::AppShortcutsPane pane(store);
    pane.resize(600, 700);
    pane.show();
    ASSERT_TRUE(pump_until([] { return lib::HotkeyTargetsLoader::shared().ready(); }));
    ASSERT_TRUE(pane.recorder("xterm") && pane.recorder("other"));
    const uint32_t CAO = keys::MASK_CONTROL | keys::MASK_OPTION | keys::MASK_COMMAND;

    // Opens the recorder of a target and waits until its popover has the keyboard.
    auto open = [&](const std::string& id) -> lib::RecorderPopover* {
      lib::HotkeyRecorder* r = pane.recorder(id);
      r->record();
      lib::RecorderPopover* p = r->popover();
      EXPECT_TRUE(p && pump_until([p] { return p->isVisible() && QApplication::activePopupWidget() == p; }))
          << "the popover never took the keyboard";
      pump_until([] { return false; }, 150);  // the grab reaches the server
      return p;
    };
    auto closed = [&](const std::string& id) {
      return pump_until([&] { return pane.recorder(id) && !pane.recorder(id)->popover(); });
    };

    // us: the key at AB01 (X keycode 52, z) with ⌃⌥⌘ is stored as Z and shown as ✦ Z.
    lib::RecorderPopover* p = open("xterm");
    ASSERT_TRUE(p);
    EXPECT_TRUE(store.defaults().boolean("recordingHotkey"));
    sh("xdotool key ctrl+alt+super+52");
    EXPECT_TRUE(pump_until([&] { return !entry(store, "xterm").label.empty(); }));
    EXPECT_EQ(entry(store, "xterm"), (Entry{6, CAO, "⌃⌥⌘Z"}));
    EXPECT_EQ(p->caps(), (QStringList{"✦", "Z"}));
    sh("xdotool key Escape");
    EXPECT_TRUE(closed("xterm")) << "Escape did not close the recorder";
    EXPECT_FALSE(store.defaults().boolean("recordingHotkey"));

    // The running switcher registered it: the chord launches xterm through its desktop entry.
    EXPECT_EQ(launched(), "");
    sh("xdotool key --clearmodifiers ctrl+alt+super+z");
    EXPECT_TRUE(pump_until([] { return !launched().empty(); })) << "the recorded chord launched nothing";
    end_launched();

    // de: the same key types y there; stored as Y, shown as ✦ Y.
    sh("setxkbmap -layout de");
    p = open("xterm");
    ASSERT_TRUE(p);
    sh("xdotool key ctrl+alt+super+52");
    EXPECT_TRUE(pump_until([&] { return entry(store, "xterm").code == 16; }));
    EXPECT_EQ(entry(store, "xterm"), (Entry{16, CAO, "⌃⌥⌘Y"}));
    EXPECT_EQ(p->caps(), (QStringList{"✦", "Y"}));
    sh("xdotool key Escape");
    EXPECT_TRUE(closed("xterm"));
    sh("setxkbmap -layout us");

    // Another program holds ⌃⌥E: refused with its message, nothing stored; Escape clears the
    // problem, a second Escape closes.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const std::optional<uint32_t> e_key = lib::KeyboardLayout::current().x_keycode(14);
    ASSERT_TRUE(e_key);
    for (int lock :
         std::initializer_list<int>{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2})
      xcb_grab_key(other, 1, xcb_setup_roots_iterator(xcb_get_setup(other)).data->root,
                   static_cast<uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | lock),
                   static_cast<xcb_keycode_t>(*e_key), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));  // the grabs are in
    const Entry before = entry(store, "xterm");
    p = open("xterm");
    ASSERT_TRUE(p);
    sh("xdotool key ctrl+alt+e");
    EXPECT_TRUE(pump_until([&] { return p->problem_text().contains("another program"); }))
        << p->problem_text().toStdString();
    EXPECT_TRUE(p->problem_text().contains("Already used by <b>another program</b>"));
    EXPECT_EQ(p->hint_text().toStdString(), "Discard or record a new hotkey");
    EXPECT_EQ(entry(store, "xterm"), before) << "a refused chord was stored";
    sh("xdotool key Escape");
    EXPECT_TRUE(pump_until([&] { return !p->state().problem(); }));
    EXPECT_TRUE(p->isVisible());
    sh("xdotool key Escape");
    EXPECT_TRUE(closed("xterm"));
    xcb_disconnect(other);

    // Another target's chord: named, and ↩ moves it.
    lib::Hotkeys::set(store, "other", lib::Hotkeys::Chord{31, CAO, "⌃⌥⌘O"});
    p = open("xterm");
    ASSERT_TRUE(p);
    sh("xdotool key ctrl+alt+super+o");
    EXPECT_TRUE(pump_until([&] { return p->problem_text().contains("Already used by <b>Other</b>"); }))
        << p->problem_text().toStdString();
    sh("xdotool key Return");
    EXPECT_TRUE(pump_until([&] { return entry(store, "xterm").code == 31; }));
    EXPECT_EQ(entry(store, "other"), Entry{}) << "the other target kept the chord";
    sh("xdotool key Escape");
    EXPECT_TRUE(closed("xterm"));
    QCoreApplication::exit(0);
  });
  EXPECT_EQ(run(false, {}), 0);
  end_launched();
  std::system("setxkbmap -layout us");
}

}  // namespace
}  // namespace mirvex

int main(int argc, char** argv) {
  std::unique_ptr<QApplication> app;
  char tmpl[] = "/tmp/mirvex-recorder-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(tmpl);
  const std::string display = mirvex::display_name();
  if (!display.empty()) {
    // The targets: xterm, titled so that its window can be found, and a second app; nothing of
    // the machine's own applications.
    std::filesystem::create_directories(root / "data/applications");
    std::ofstream(root / "data/applications/xterm.desktop")
        << "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm -T launched\n";
    std::ofstream(root / "data/applications/other.desktop")
        << "[Desktop Entry]\nType=Application\nName=Other\nExec=true\n";
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    app = std::make_unique<QApplication>(argc, argv);
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  app.reset();
  std::filesystem::remove_all(root);
  return rc;
}
