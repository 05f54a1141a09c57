// The desktop's reduce-motion setting as the X11 backend reads it: the XSETTINGS manager's
// `Gtk/EnableAnimations` (a manager played by this test on its own connection), else GNOME's
// key through GSettings (the key-file backend in a folder of the test's own).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "x11_fixture.h"

namespace mirvex::sys::x11::test {
namespace {

// GNOME's key says "no animations", in a settings file read before anything uses GSettings.
class GnomeSaysReduce : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/mirvex-look-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    std::filesystem::create_directories(root_ / "glib-2.0" / "settings");
    std::ofstream(root_ / "glib-2.0" / "settings" / "keyfile")
        << "[org/gnome/desktop/interface]\nenable-animations=false\n";
    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

 private:
  std::filesystem::path root_;
};
const auto* const GNOME = ::testing::AddGlobalTestEnvironment(new GnomeSaysReduce);

// One integer setting in the protocol's little-endian layout, or raw bytes.
std::vector<uint8_t> settings(const std::string& name, int32_t value) {
  std::vector<uint8_t> b{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // LSB first, serial 1, one setting
  b.insert(b.end(), {0, 0, uint8_t(name.size()), uint8_t(name.size() >> 8)});
  b.insert(b.end(), name.begin(), name.end());
  while (b.size() % 4) b.push_back(0);
  b.insert(b.end(), {0, 0, 0, 0});
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(value) >> (8 * i)));
  return b;
}

class LookTest : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped()) return;
    c = xcb_connect(nullptr, &screen_number);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    manager = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, manager, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    selection = atom("_XSETTINGS_S" + std::to_string(screen_number));
    property = atom("_XSETTINGS_SETTINGS");
  }
  void TearDown() override {
    if (c) xcb_disconnect(c);  // gives up the selection
    X11Test::TearDown();
  }

  xcb_atom_t atom(const std::string& name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  // Publishes `bytes` as the settings and takes the manager's selection.
  void publish(const std::vector<uint8_t>& bytes) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, manager, property, property, 8, uint32_t(bytes.size()), bytes.data());
    xcb_set_selection_owner(c, manager, selection, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has it all
  }

  xcb_connection_t* c = nullptr;
  int screen_number = 0;
  xcb_window_t manager = 0;
  xcb_atom_t selection = 0, property = 0;
};

TEST_F(LookTest, TheSettingsManagerDecidesWhereOneRuns) {
  publish(settings("Gtk/EnableAnimations", 0));
  EXPECT_TRUE(x->reduce_motion());
  publish(settings("Gtk/EnableAnimations", 1));
  EXPECT_FALSE(x->reduce_motion()) << "asked afresh at each use; the manager wins over GNOME's key";
  publish(settings("Gtk/CursorBlink", 0));
  EXPECT_FALSE(x->reduce_motion()) << "a manager without the setting means animations";
}

TEST_F(LookTest, WithoutAManagerOrWithAMalformedOneGnomesKeyDecides) {
  EXPECT_TRUE(x->reduce_motion()) << "no manager: GNOME's enable-animations=false";
  publish({1, 2, 3});
  EXPECT_TRUE(x->reduce_motion()) << "a malformed list is no answer";
}

// A compositing manager shows windows from its own copy of their contents, where a first
// frame given as the background stays in place of later paints: the frame is refused then.
TEST_F(LookTest, TheFirstFrameIsRefusedWhileAWindowIsComposited) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t own = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, own, screen->root, 0, 0, 4, 3, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  const Image frame{4, 3, std::vector<uint32_t>(12, 0xff336699)};
  EXPECT_TRUE(x->own_window_frame(own, frame)) << "no compositing manager";
  x->own_window_frame_clear(own);
  // Drawn into memory the server reads in place: taken for that window and size only, once.
  uint32_t* lent = x->own_window_frame_pixels(own, 4, 3);
  ASSERT_NE(lent, nullptr) << "Xvfb shares memory with local clients";
  std::fill(lent, lent + 12, 0xff336699);
  EXPECT_FALSE(x->own_window_frame_lent(own, 3, 3)) << "another size";
  EXPECT_FALSE(x->own_window_frame_lent(own, 4, 3)) << "a lent segment is handed over once";
  lent = x->own_window_frame_pixels(own, 4, 3);
  ASSERT_NE(lent, nullptr);
  std::fill(lent, lent + 12, 0xff336699);
  EXPECT_TRUE(x->own_window_frame_lent(own, 4, 3));
  x->own_window_frame_clear(own);

  xcb_set_selection_owner(c, manager, atom("_NET_WM_CM_S" + std::to_string(screen_number)), XCB_CURRENT_TIME);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  EXPECT_TRUE(x->compositing());
  EXPECT_FALSE(x->own_window_frame(own, frame)) << "composited: painted after the map instead";
  EXPECT_EQ(x->own_window_frame_pixels(own, 4, 3), nullptr) << "nor is memory lent for it";
  xcb_destroy_window(c, own);
}

// The window manager offers blur behind windows by listing KDE's property in _NET_SUPPORTED;
// the test adds it to openbox's list for a while.
TEST_F(LookTest, BlurIsAskedOnlyWhereTheWindowManagerOffersIt) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t supported = atom("_NET_SUPPORTED"), blur = atom("_KDE_NET_WM_BLUR_BEHIND_REGION");
  auto region = [&](xcb_window_t w) {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, blur, XCB_ATOM_CARDINAL, 0, 64), nullptr);
    std::vector<uint32_t> v;
    if (r && r->format == 32) {
      const auto* p = static_cast<const uint32_t*>(xcb_get_property_value(r));
      v.assign(p, p + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return v;
  };
  const xcb_window_t own = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, own, screen->root, 0, 0, 50, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  const std::vector<Rect> shape{{2, 0, 46, 1}, {0, 1, 50, 38}, {2, 39, 46, 1}};

  EXPECT_FALSE(x->own_window_blur(own, shape)) << "openbox offers no blur";
  EXPECT_TRUE(region(own).empty());

  xcb_change_property(c, XCB_PROP_MODE_APPEND, screen->root, supported, XCB_ATOM_ATOM, 32, 1, &blur);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  EXPECT_TRUE(x->own_window_blur(own, shape));
  EXPECT_EQ(region(own), (std::vector<uint32_t>{2, 0, 46, 1, 0, 1, 50, 38, 2, 39, 46, 1}));
  EXPECT_FALSE(x->own_window_blur(own, {})) << "an empty region stops the blur";
  EXPECT_TRUE(region(own).empty());

  // Openbox's list back as it was: without the appended atom.
  auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
  ASSERT_TRUE(r);
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
  std::vector<xcb_atom_t> kept;
  for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
    if (atoms[i] != blur) kept.push_back(atoms[i]);
  std::free(r);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, supported, XCB_ATOM_ATOM, 32, uint32_t(kept.size()),
                      kept.data());
  xcb_destroy_window(c, own);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace
}  // namespace mirvex::sys::x11::test
