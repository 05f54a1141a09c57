// The settings window: a sidebar of the panes beside the selected pane's detail area. The
// panes' controls come with their own modules; until then the detail area shows the pane's
// title over an empty form.
#pragma once

#include <QMainWindow>

#include "model/panes.h"

class QLabel;
class QListWidget;

namespace mirvex::lib {

inline constexpr int WINDOW_WIDTH = 880, WINDOW_HEIGHT = 620;
inline constexpr int WINDOW_MIN_WIDTH = 640, WINDOW_MIN_HEIGHT = 420;
inline constexpr int SIDEBAR_MIN = 200, SIDEBAR_IDEAL = 215, SIDEBAR_MAX = 300;

class SettingsWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit SettingsWindow(Pane start);

  Pane pane() const { return pane_; }
  void select(Pane pane);
  // Centers the window on the screen it is on (else the primary screen).
  void center();

 signals:
  void closing();  // the window is about to close

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Pane pane_;
  QListWidget* sidebar_;
  QLabel* title_;
  QWidget* apps_ = nullptr;  // the App Shortcuts pane, made when first selected
};

}  // namespace mirvex::lib
