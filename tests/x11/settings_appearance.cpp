// The settings window's light or dark appearance on a real X server, through Qt's xcb platform:
// the XSETTINGS manager's `Net/ThemeName` (a manager played by this test on its own connection)
// decides while GNOME's colour scheme says nothing, and a change the manager publishes reaches
// the open window. Skips without the test display.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ui/desktop_appearance.h"

namespace mirvex::lib {

bool on_x11 = false;

namespace {

std::string display_name() {
  std::ifstream f(std::string(MIRVEX_X11_ENV) + "/display");
  std::string display;
  f >> display;
  return display;
}

bool wait_for(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// One string setting in the protocol's little-endian layout.
std::vector<uint8_t> theme(const std::string& name) {
  const std::string key = "Net/ThemeName";
  std::vector<uint8_t> b{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};                // LSB first, serial 1, one setting
  b.insert(b.end(), {1, 0, uint8_t(key.size()), uint8_t(key.size() >> 8)});  // a string
  b.insert(b.end(), key.begin(), key.end());
  while (b.size() % 4) b.push_back(0);
  b.insert(b.end(), {0, 0, 0, 0});  // last change serial
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(name.size() >> (8 * i)));
  b.insert(b.end(), name.begin(), name.end());
  while (b.size() % 4) b.push_back(0);
  return b;
}

class Manager {
 public:
  Manager() {
    c_ = xcb_connect(nullptr, &screen_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    selection_ = atom("_XSETTINGS_S" + std::to_string(screen_));
    property_ = atom("_XSETTINGS_SETTINGS");
  }
  ~Manager() { xcb_disconnect(c_); }  // gives up the selection

  // Publishes `bytes` as the settings and owns the manager's selection.
  void publish(const std::vector<uint8_t>& bytes) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, property_, property_, 8, uint32_t(bytes.size()),
                        bytes.data());
    xcb_set_selection_owner(c_, window_, selection_, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // the server has it all
  }

 private:
  xcb_atom_t atom(const std::string& name) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }

  xcb_connection_t* c_;
  int screen_ = 0;
  xcb_window_t window_;
  xcb_atom_t selection_, property_;
};

TEST(SettingsAppearanceOnX11, TheManagersThemeNameDecidesAndItsChangesArrive) {
  if (!on_x11) GTEST_SKIP() << "no X test display (Xvfb/openbox not started)";
  Manager manager;
  manager.publish(theme("Adwaita-dark"));
  DesktopAppearance desktop;
  EXPECT_TRUE(desktop.dark());
  std::vector<bool> heard;
  QObject::connect(&desktop, &DesktopAppearance::changed, [&](bool dark) { heard.push_back(dark); });
  manager.publish(theme("Adwaita"));
  ASSERT_TRUE(wait_for([&] { return !heard.empty(); })) << "the manager's change was not heard";
  EXPECT_FALSE(desktop.dark());
  manager.publish(theme("Greybird-dark"));
  ASSERT_TRUE(wait_for([&] { return heard.size() == 2; }));
  EXPECT_TRUE(desktop.dark());
  manager.publish({1, 2, 3});  // malformed: no theme name, so light
  ASSERT_TRUE(wait_for([&] { return heard.size() == 3; }));
  EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace mirvex::lib

int main(int argc, char** argv) {
  // Qt's xcb platform on the test display when it answers; otherwise off screen, and the test
  // skips (test discovery runs without the display). GNOME's colour scheme stays at its default
  // (a memory backend), so the manager decides.
  const std::string display = mirvex::lib::display_name();
  if (!display.empty()) {
    xcb_connection_t* probe = xcb_connect(display.c_str(), nullptr);
    mirvex::lib::on_x11 = !xcb_connection_has_error(probe);
    xcb_disconnect(probe);
  }
  if (mirvex::lib::on_x11) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  setenv("GSETTINGS_BACKEND", "memory", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
