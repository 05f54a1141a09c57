// The hotkey targets of this process, discovered once in the background: the installed
// applications (GIO), of which the entries in the freedesktop "Settings" category are the
// settings pages, with their last use (ui/recent_apps.h), and the system commands. Apps
// installed later appear after the program restarts.
#pragma once

#include <QObject>
#include <map>

#include "model/hotkey_targets.h"
#include "ui/installed_apps.h"

namespace mirvex::lib {

class HotkeyTargetsLoader : public QObject {
  Q_OBJECT
 public:
  static HotkeyTargetsLoader& shared();  // main thread only

  // Starts the discovery once; later calls do nothing.
  void load();
  bool ready() const { return ready_; }
  bool loading() const { return loading_; }
  const HotkeyTargets& targets() const { return targets_; }
  // The discovered entry of an app or settings page (for its icon), or null.
  const InstalledApp* app(const std::string& id) const;
  // The display name of a target identifier: the targets' name, else the identifier.
  std::string name_of(const std::string& id) const;

 signals:
  void readied();

 private:
  bool ready_ = false, loading_ = false;
  HotkeyTargets targets_ = HotkeyTargets::build({}, {});
  std::map<std::string, InstalledApp> apps_;
};

}  // namespace mirvex::lib
