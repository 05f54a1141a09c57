// The backend conformance suite over X11: Xvfb and openbox, our test client for the windows,
// xdotool for what the user and other programs do, and the server's own answers (xwininfo,
// xprop) to know when a change has landed.
#include <cstdlib>

#include "tests/conformance/backend_conformance.h"
#include "tests/x11/x11_fixture.h"

namespace mirvex::sys::x11::test {
namespace {

using conformance::DesktopDriver;
using conformance::Opened;

class X11Desk : public X11Test, public DesktopDriver {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped()) return;
    run("xdotool set_desktop 0");
    ASSERT_TRUE(wait([] { return root_number("_NET_CURRENT_DESKTOP") == "0"; }));
    ASSERT_GE(std::stoi(root_number("_NET_NUMBER_OF_DESKTOPS")), 3);
  }
  void TearDown() override {
    other_.reset();
    X11Test::TearDown();
  }

  Backend& backend() override { return *x; }

  Opened open(const std::string& title, int desktop) override {
    std::vector<std::string> args{"-t", title, "-c", title + "," + title};
    if (desktop != 0) args.insert(args.end(), {"-d", std::to_string(desktop)});
    const Client c = start(args);
    // Listed is not yet shown: the window manager maps and stacks the frame after listing it.
    if (desktop == 0) {
      EXPECT_TRUE(wait([&] { return map_state(c.wid) == "IsViewable"; })) << "never shown";
    }
    return {c.pid, c.wid};
  }

  void minimise(const Opened& w) override {
    run("xdotool windowminimize " + std::to_string(w.wid));
    EXPECT_TRUE(wait([&] { return map_state(w.wid) != "IsViewable"; })) << "never minimised";
  }

  void destroy(const Opened& w) override {
    run("xdotool windowclose " + std::to_string(w.wid));
    EXPECT_TRUE(wait([&] { return !exists(w.wid); })) << "never destroyed";
  }

  void move_to_desktop(const Opened& w, int desktop) override {
    const std::string id = std::to_string(w.wid), n = std::to_string(desktop);
    run("xdotool set_desktop_for_window " + id + " " + n);
    EXPECT_TRUE(wait([&] {
      return run("xprop -id " + id + " _NET_WM_DESKTOP | sed 's/.*= //'") == n && map_state(w.wid) != "IsViewable";
    })) << "never moved";
  }

  // Another client of the server grabs the chord.
  void take_chord(uint32_t keycode, uint32_t modifiers) override {
    other_ = std::make_unique<X11>(queue, nullptr);
    ASSERT_EQ(other_->hotkey_register(keycode, modifiers, {1, 1}, other_ref_), 0);
  }
  void release_chord() override {
    EXPECT_EQ(other_->hotkey_unregister(other_ref_), 0);
    other_.reset();
  }

  bool settle(const std::function<bool()>& done) override { return wait(done); }

 private:
  static std::string root_number(const std::string& property) {
    return run("xprop -root " + property + " | sed 's/.*= //'");
  }
  static std::string map_state(Wid wid) {
    return run("xwininfo -id " + std::to_string(wid) + " | sed -n 's/.*Map State: *//p'");
  }
  static bool exists(Wid wid) {
    return std::system(("xwininfo -id " + std::to_string(wid) + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::unique_ptr<X11> other_;
  HotKeyRef other_ref_ = 0;
};

}  // namespace
}  // namespace mirvex::sys::x11::test

namespace mirvex::sys::conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(X11Conformance, BackendConformance, x11::test::X11Desk);
}  // namespace mirvex::sys::conformance
