// The three privacy permissions and the helper that leads the user through granting them: the
// table of panes, the platform side the library asks (an interface the library owns: it cannot
// include the program), and one helper run as a state machine that the window code ticks.
//
// On the X11 desktop nothing is withheld: every permission reads as granted and a run ends on
// its first tick. The whole run is exercised with a test double that denies, then grants.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/types.h"

namespace mirvex::lib::permission {

inline constexpr std::string_view ACCESSIBILITY = "Privacy_Accessibility";
inline constexpr std::string_view SCREEN = "Privacy_ScreenCapture";
inline constexpr std::string_view FULL_DISK = "Privacy_AllFiles";

struct PaneInfo {
  std::string_view id;
  std::string_view name;  // as System Settings lists it
  std::string_view short_name;
  size_t index = 1, count = 3;
};

// The table of the three panes; any other identifier reads as the first place and the name
// "Full Disk Access".
PaneInfo info(std::string_view pane);

using Clock = std::chrono::steady_clock;

// What the library asks of the platform. Main thread only.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual bool accessibility() = 0;     // this process is trusted
  virtual bool screen_preflight() = 0;  // this process may capture the screen
  // Whether a freshly started copy may capture (a grant reaches only processes started after
  // it): runs the program with --screen-access and waits; false when it cannot be started.
  virtual bool screen_fresh_probe() = 0;
  virtual bool full_disk() = 0;
  virtual void open_pane(std::string_view pane) = 0;
  // The largest on-screen normal window of the system's settings application, in window-server
  // coordinates, or none.
  virtual std::optional<Rect> settings_window() = 0;
  // Relaunches the program once this process has ended (the process then quits).
  virtual void restart() = 0;
  virtual Clock::time_point now() { return Clock::now(); }
};

// The process-wide permission state: the cached fresh-process probe.
class Permissions {
 public:
  explicit Permissions(Platform& platform) : platform_(platform) {}
  Platform& platform() { return platform_; }

  bool granted(std::string_view pane);
  // A fresh process may capture: once seen, always; otherwise probed at most once a second.
  bool screen_on();
  // The first of the three panes whose permission is missing, in table order, or none.
  std::optional<std::string_view> first_missing();

 private:
  Platform& platform_;
  bool screen_seen_ = false;
  std::optional<Clock::time_point> screen_asked_;
};

// What the floating panel shows.
struct HelperView {
  enum class Done { None, Next, Restart };
  std::string pane;
  Done done = Done::None;
  std::string next_pane;  // with Next: the pane its button opens
  bool dropped = false;   // the icon was dropped somewhere

  std::string title() const;
  std::string detail() const;
  std::string place() const;  // "1 of 3"
  bool operator==(const HelperView&) const = default;
};

inline constexpr auto TICK = std::chrono::milliseconds(300);
inline constexpr auto GIVE_UP = std::chrono::seconds(10);
inline constexpr double PANEL_HEIGHT = 84;

// One helper run for a pane: the opener calls `tick` every TICK.
class HelperRun {
 public:
  HelperRun(Permissions& permissions, std::string pane);

  struct Tick {
    bool close = false;    // the run ends
    bool reclaim = false;  // ...and the first-run window, if open, takes the focus back
    // Shown or kept: the panel's frame, in the same coordinates as the settings window.
    std::optional<Rect> frame;
  };
  Tick tick();

  const std::string& pane() const { return pane_; }
  bool has_panel() const { return view_.has_value(); }
  const std::optional<HelperView>& view() const { return view_; }
  void set_dropped() {
    if (view_) view_->dropped = true;
  }

 private:
  Permissions& permissions_;
  std::string pane_;
  Clock::time_point start_;
  bool handled_ = false, shown_ = false;
  std::optional<HelperView> view_;  // the panel exists while this holds
};

}  // namespace mirvex::lib::permission
