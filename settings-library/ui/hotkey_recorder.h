// The row control showing a target's hotkey: its caps (dimmed when the hotkey is off) with a
// button that removes it, or "Add Hotkey". Clicking it, or Space or Return on it, opens the
// RecorderPopover; the control is outlined while the popover is shown.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "model/recorder.h"

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace mirvex::lib {

class RecorderPopover;

class HotkeyRecorder : public QWidget {
  Q_OBJECT
 public:
  HotkeyRecorder(Store& store, std::string bundleID, std::string name, RecorderState::NameOf name_of,
                 QWidget* parent = nullptr);
  ~HotkeyRecorder() override;

  // Opens the popover (what a click does).
  void record();
  RecorderPopover* popover() const { return popover_; }
  // The caps shown, or "Add Hotkey".
  QStringList shown() const;
  void refresh();

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  Store& store_;
  std::string bundleID_, name_;
  RecorderState::NameOf name_of_;
  QHBoxLayout* caps_;
  QLabel* add_;
  QToolButton* remove_;
  QPointer<RecorderPopover> popover_;
  size_t observer_ = 0;
};

}  // namespace mirvex::lib
