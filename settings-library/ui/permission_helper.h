// The permission helper: opens a privacy pane of the system's settings and lays a small
// floating panel over that window, which says what to do, notices the grant, leads on to the
// next missing permission or offers a restart. One run at a time; main thread only.
//
// The platform side is a permission::Platform; the desktop one (all granted on X11, where no
// permission is withheld) unless a test puts its double in.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "model/permissions.h"

class QLabel;
class QPushButton;
class QTimer;

namespace mirvex::lib {

// X11: every permission granted; there are no privacy panes to open.
class DesktopPlatform : public permission::Platform {
 public:
  bool accessibility() override { return true; }
  bool screen_preflight() override { return true; }
  bool screen_fresh_probe() override { return true; }
  bool full_disk() override { return true; }
  void open_pane(std::string_view pane) override;
  std::optional<Rect> settings_window() override { return std::nullopt; }
  void restart() override;
};

// The floating panel's content.
class HelperPanel : public QWidget {
  Q_OBJECT
 public:
  HelperPanel();
  void show_view(const permission::HelperView& view);

  QLabel* title() const { return title_; }
  QLabel* detail() const { return detail_; }
  QLabel* place() const { return place_; }
  QPushButton* action() const { return action_; }  // "Next" or "Restart", hidden otherwise
  QPushButton* close_button() const { return close_; }

 signals:
  void dropped();
  void next();
  void restart();
  void close_pressed();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* icon_;
  QLabel* title_;
  QLabel* detail_;
  QLabel* place_;
  QPushButton* action_;
  QPushButton* close_;
  permission::HelperView::Done done_ = permission::HelperView::Done::None;
};

class PermissionHelper {
 public:
  static PermissionHelper& shared();

  // Tests put their double in (and take it out with null); ends any run.
  void use_platform(permission::Platform* platform);
  permission::Permissions& permissions() { return *permissions_; }

  // Opens the pane and starts a run, ending an earlier one.
  void open(std::string_view pane);
  bool granted(std::string_view pane) { return permissions_->granted(pane); }
  // The close action: the timer stops, the panel goes.
  void close();
  // One tick of the run (the timer's; tests call it directly).
  void tick();

  bool running() const { return run_ != nullptr; }
  HelperPanel* panel() const { return panel_; }
  // Run when a run ends with every permission in place: the first-run window takes the focus.
  std::function<void()> reclaim;

 private:
  PermissionHelper();
  void restart();

  DesktopPlatform desktop_;
  std::unique_ptr<permission::Permissions> permissions_;
  std::unique_ptr<permission::HelperRun> run_;
  QPointer<QTimer> timer_;
  QPointer<HelperPanel> panel_;
};

}  // namespace mirvex::lib
