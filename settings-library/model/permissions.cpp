#include "model/permissions.h"

#include <array>

namespace mirvex::lib::permission {

namespace {

constexpr std::array<PaneInfo, 3> PANES{{
    {ACCESSIBILITY, "Accessibility", "Accessibility", 1, 3},
    {SCREEN, "Screen & System Audio Recording", "Screen Recording", 2, 3},
    {FULL_DISK, "Full Disk Access", "Full Disk Access", 3, 3},
}};

constexpr auto PROBE_EVERY = std::chrono::seconds(1);
// The panel sits over the lower part of the settings window, beside its sidebar.
constexpr double LEFT_INSET = 252, WIDTH_LESS = 274, BOTTOM_GAP = 22;

}  // namespace

PaneInfo info(std::string_view pane) {
  for (const PaneInfo& p : PANES)
    if (p.id == pane) return p;
  return {pane, "Full Disk Access", "Full Disk Access", 1, 3};
}

bool Permissions::granted(std::string_view pane) {
  if (pane == ACCESSIBILITY) return platform_.accessibility();
  if (pane == SCREEN) return platform_.screen_preflight() || screen_on();
  return platform_.full_disk();
}

bool Permissions::screen_on() {
  if (screen_seen_) return true;
  const Clock::time_point now = platform_.now();
  if (screen_asked_ && now - *screen_asked_ < PROBE_EVERY) return screen_seen_;
  screen_asked_ = now;
  screen_seen_ = platform_.screen_fresh_probe();
  return screen_seen_;
}

std::optional<std::string_view> Permissions::first_missing() {
  for (const PaneInfo& p : PANES)
    if (!granted(p.id)) return p.id;
  return std::nullopt;
}

std::string HelperView::title() const {
  const PaneInfo p = info(pane);
  if (done != Done::None) return "mirvex can use " + std::string(p.short_name);
  if (dropped) return "mirvex was added to the list";
  return "Allow mirvex in " + std::string(p.name);
}

std::string HelperView::detail() const {
  const bool screen = pane == SCREEN;
  switch (done) {
    case Done::None:
      if (!dropped) return "Drag the mirvex icon into the list, then turn it on.";
      return screen ? "Turn on mirvex’s switch, then choose Later." : "Turn on mirvex’s switch to finish.";
    case Done::Next: {
      const std::string name(info(next_pane).name);
      return screen ? "Choose Later, then allow " + name + "." : "Next, allow " + name + ".";
    }
    case Done::Restart: return screen ? "Choose Later, then restart mirvex here." : "Restart mirvex to start using it.";
  }
  return {};
}

std::string HelperView::place() const {
  const PaneInfo p = info(pane);
  return std::to_string(p.index) + " of " + std::to_string(p.count);
}

HelperRun::HelperRun(Permissions& permissions, std::string pane)
    : permissions_(permissions), pane_(std::move(pane)), start_(permissions.platform().now()) {}

HelperRun::Tick HelperRun::tick() {
  Platform& platform = permissions_.platform();
  if (!handled_ && permissions_.granted(pane_)) {
    handled_ = true;
    const std::optional<std::string_view> missing = permissions_.first_missing();
    if (missing && view_) {
      view_ = HelperView{pane_, HelperView::Done::Next, std::string(*missing), view_->dropped};
    } else if (view_ && permissions_.screen_on() && !platform.screen_preflight()) {
      view_ = HelperView{pane_, HelperView::Done::Restart, {}, view_->dropped};
    } else {
      view_.reset();
      return {true, true, std::nullopt};
    }
  }
  const std::optional<Rect> settings = platform.settings_window();
  if (!settings) {
    if (shown_ || platform.now() - start_ > GIVE_UP) {
      view_.reset();
      return {true, false, std::nullopt};
    }
    return {};
  }
  shown_ = true;
  if (!view_) view_ = HelperView{pane_, HelperView::Done::None, {}, false};
  // y grows downwards: the panel's bottom edge sits BOTTOM_GAP above the window's.
  const double top = settings->y + settings->h - BOTTOM_GAP - PANEL_HEIGHT;
  return {false, false, Rect{settings->x + LEFT_INSET, top, settings->w - WIDTH_LESS, PANEL_HEIGHT}};
}

}  // namespace mirvex::lib::permission
