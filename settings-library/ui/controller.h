// The controller: owns the settings window, carries the program's two callbacks and turns the
// library's events into calls of them. One shared instance, made by the first entry point that
// needs it; closing the window releases it (unless the `debug` preference keeps it), and the
// next entry point then makes a new one with the callbacks it is given.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>

#include "mirvex_settings.h"

namespace mirvex::lib {

class SettingsWindow;
class LookEditor;

class Controller : public QObject {
  Q_OBJECT
 public:
  // The shared controller, or null.
  static Controller* shared();
  // The shared controller, made with these callbacks when there is none (later callbacks are
  // ignored while it lives).
  static Controller& take_or_create(mirvex_changed_fn changed, mirvex_closed_fn closed);

  ~Controller() override;

  // Brings the settings window forward. When the application is not active, the first call
  // shows the window and asks for activation; a second pass (once the application is active,
  // or 0.5 s later) raises and activates it again. There is no third pass.
  void show();
  // Calls changed with the current code.
  void settingChanged();
  // Calls closed from the event loop when the settings window is not visible: a library
  // window other than the settings window has closed.
  void report_closed_unless_shown();
  // The look-editor code: -2 while no look editor is open, -1 while it edits the shared look,
  // else the slot it edits.
  int32_t code() const;

  // Hides the settings window and opens the look editor for `slot` (none: the shared look) on
  // the window's screen; the program hears the new code. While it is open, the application
  // losing the focus for longer than a moment ends it (without bringing the window back).
  void beginEditing(std::optional<int> slot);
  // The editor turns to another slot.
  void edit(std::optional<int> slot);
  // Closes the look editor (nothing when none is open), tells the program (-2), and brings the
  // settings window to the front (`front`) or leaves it at the back.
  void endEditing(bool front = true);
  LookEditor* editor() { return editor_.get(); }

 public slots:
  // The Switcher pane's "edit look" buttons: the look of shortcut `slot`, -1 the shared look.
  void edit_look(int slot);

 public:

  SettingsWindow& window() { return *window_; }

 private:
  Controller(mirvex_changed_fn changed, mirvex_closed_fn closed);
  void window_will_close();

  std::unique_ptr<SettingsWindow> window_;
  mirvex_changed_fn changed_;
  mirvex_closed_fn closed_;
  bool reopening_ = false;
  std::unique_ptr<LookEditor> editor_;
  std::optional<int> editing_slot_;
  QMetaObject::Connection resign_;
};

}  // namespace mirvex::lib
