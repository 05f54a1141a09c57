// The popover in which a new hotkey is pressed: while it is shown the program's own hotkeys are
// let go (`recordingHotkey`), every key event of the process comes here first (an event filter
// on the application, the local event monitor of the home platform), and RecorderState decides
// what each does. The keys are read by their X keycodes in the active keyboard layout.
#pragma once

#include <QWidget>
#include <memory>

#include "model/recorder.h"
#include "ui/keyboard_layout.h"

class QHBoxLayout;
class QLabel;
class QKeyEvent;

namespace mirvex::lib {

class RecorderPopover : public QWidget {
  Q_OBJECT
 public:
  static constexpr int WIDTH = 320;

  RecorderPopover(Store& store, std::string bundleID, std::string name, RecorderState::NameOf name_of,
                  QWidget* parent = nullptr);
  ~RecorderPopover() override;

  // Shows the popover below `anchor`.
  void popup(QWidget* anchor);
  const RecorderState& state() const { return state_; }
  // The texts as shown (tests read them).
  QString problem_text() const;
  QString hint_text() const;
  QStringList caps() const;

 signals:
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  bool on_key(QKeyEvent* event);
  void act(RecorderState::Outcome outcome);
  void refresh();

  KeyboardLayout layout_;
  RecorderState state_;
  bool recording_ = false;
  QLabel* problem_;
  QHBoxLayout* caps_;
  QLabel* prompt_;
  QLabel* hint_;
  QHBoxLayout* footer_;
};

}  // namespace mirvex::lib
