// The General pane: login and the menu bar icon, the setup guide, software updates, the
// permissions, and the settings file (import, export, reset).
//
// The program's own services answer through signals, connected where they exist: the login
// item (`loginChanged`, state by set_login), the first-run guide (`showOnboarding`), and the
// updater (`checkNow`, `autoCheckChanged`, state by set_updater). Until then their controls
// are disabled.
#pragma once

#include "ui/settings_pane.h"

class QLabel;
class QPushButton;

namespace mirvex::lib {

class GeneralPane : public SettingsPane {
  Q_OBJECT
 public:
  GeneralPane(Store& store, QWidget* parent);

  // Whether the program starts at login, and whether the desktop still has to approve it.
  void set_login(bool on, bool requires_approval);
  // An updater runs, and whether it checks automatically.
  void set_updater(bool available, bool auto_check);
  QString file_message() const;

  // The file operations the buttons run once their dialog has chosen a file.
  void import_from(const QString& file);
  void export_to(const QString& file);
  // Asks "Reset every setting?" and resets when confirmed.
  void confirm_reset();

 signals:
  void loginChanged(bool on);
  void showOnboarding();
  void checkNow();
  void autoCheckChanged(bool on);

 private:
  void show_message(bool ok, const std::string& text);

  SwitchButton* login_;
  QLabel* login_caption_;
  SwitchButton* auto_check_;
  QPushButton* check_now_;
  QLabel* message_sign_;
  QLabel* message_;
};

}  // namespace mirvex::lib
