// The controller: owns the settings window, carries the program's two callbacks and turns the
// library's events into calls of them. One shared instance, made by the first entry point that
// needs it; closing the window releases it (unless the `debug` preference keeps it), and the
// next entry point then makes a new one with the callbacks it is given.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>

#include "mirvex_settings.h"

namespace mirvex::lib {

class SettingsWindow;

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
  // The look-editor code: -2 while no look editor is open.
  int32_t code() const;

  SettingsWindow& window() { return *window_; }

 private:
  Controller(mirvex_changed_fn changed, mirvex_closed_fn closed);
  void window_will_close();

  std::unique_ptr<SettingsWindow> window_;
  mirvex_changed_fn changed_;
  mirvex_closed_fn closed_;
  bool reopening_ = false;
};

}  // namespace mirvex::lib
