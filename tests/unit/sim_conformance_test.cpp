// The backend conformance suite over the sim: a desktop of one display with three user Spaces,
// changed through the sim's test interface.
#include "sys/sim/harness.h"
#include "tests/conformance/backend_conformance.h"

namespace mirvex::sys::conformance {
namespace {

using sim::harness;

constexpr SpaceId SPACES[] = {41, 42, 43};  // not positions, so a mix-up shows

class SimDesk : public testing::Test, public DesktopDriver {
 protected:
  void SetUp() override {
    sim::Display display;
    display.uuid = "display-1";
    display.id = 1;
    display.frame = {0, 0, 1280, 800};
    display.visible = {0, 25, 1280, 775};
    for (SpaceId id : SPACES) {
      sim::Space space;
      space.id = id;
      display.spaces.push_back(std::move(space));
    }
    display.current = SPACES[0];
    sim::Desktop desktop;
    desktop.displays.push_back(std::move(display));
    harness().sim.reset(std::move(desktop));
  }

  Backend& backend() override { return harness().sim; }

  Opened open(const std::string& title, int desktop) override {
    const Opened o{next_pid_++, next_wid_++};
    sim::App app;
    app.pid = o.pid;
    app.name = title;
    app.bundle_id = "org.example." + title;
    harness().sim.launch(app);
    sim::Window w;
    w.wid = o.wid;
    w.pid = o.pid;
    w.bounds = {40, 40, 200, 120};
    w.title = title;
    w.spaces = {SPACES[desktop]};
    harness().sim.create_window(w);
    // A program that opens a window in view comes to the front, as on the platform.
    if (desktop == 0) harness().sim.activate(o.pid);
    return o;
  }

  void minimise(const Opened& w) override { harness().sim.set_minimized(w.wid, true); }
  void destroy(const Opened& w) override { harness().sim.destroy_window(w.wid); }

  // As another program would: through the window server's Space move.
  void move_to_desktop(const Opened& w, int desktop) override {
    auto move = harness().sim.private_functions().SLSMoveWindowsToManagedSpace;
    ASSERT_TRUE(move);
    move(sim::Sim::CID, Value(Array{Value(int64_t{w.wid})}), SPACES[desktop]);
  }

  void take_chord(uint32_t keycode, uint32_t modifiers) override {
    taken_ = {keycode, modifiers};
    harness().sim.fail_hotkey(keycode, modifiers, HOT_KEY_EXISTS);
  }
  void release_chord() override { harness().sim.fail_hotkey(taken_.first, taken_.second, 0); }

  bool settle(const std::function<bool()>& done) override { return sim::run_until(done); }

 private:
  Pid next_pid_ = 4001;
  Wid next_wid_ = 0x3001;
  std::pair<uint32_t, uint32_t> taken_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(SimConformance, BackendConformance, SimDesk);

}  // namespace
}  // namespace mirvex::sys::conformance
