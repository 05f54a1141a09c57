// "Add App": a button whose menu lists the installed applications that are not excepted yet
// (sorted by name, read off the main thread when the button is made), and "Choose an App…",
// which takes any desktop entry from a file dialog. Choosing emits `chosen` with the bundle
// identifier (the desktop-file id without ".desktop").
#pragma once

#include <QPushButton>
#include <functional>
#include <vector>

#include "ui/installed_apps.h"

class QMenu;

namespace mirvex::lib {

class AddAppMenu : public QPushButton {
  Q_OBJECT
 public:
  // `excluded` answers whether an id is already in the list (asked each time the menu opens).
  AddAppMenu(std::function<bool(const QString&)> excluded, QWidget* parent = nullptr);

  // The applications offered (replacing those read from the system).
  void set_apps(std::vector<InstalledApp> apps);
  const std::vector<InstalledApp>& apps() const { return apps_; }
  QMenu* menu_now();  // the menu, filled as it is about to open

 signals:
  void chosen(const QString& bundle_id);
  void appsChanged();  // the installed applications were read

 private:
  void fill();
  void choose_file();

  std::function<bool(const QString&)> excluded_;
  std::vector<InstalledApp> apps_;
  QMenu* menu_;
};

}  // namespace mirvex::lib
