// Installed applications on a Linux desktop, through GIO: named by their desktop-file id
// without ".desktop" (the bundle identifier of the port), matched to running clients by
// `_GTK_APPLICATION_ID`, `StartupWMClass` and `WM_CLASS`, launched with `g_app_info_launch`,
// and URLs opened with their default handlers. No GIO type leaks out of this header.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/port.h"

namespace mirvex::sys::x11 {

struct DesktopApp {
  std::string id;          // the desktop-file id without ".desktop"
  std::string name;        // the entry's Name
  std::string path;        // the .desktop file
  std::string wm_class;    // StartupWMClass, empty when unset
  std::string executable;  // the Exec program as found on PATH, empty when not found
};

// Thread-safe. The list of applications is read when first needed and again, at most once a
// second, when a lookup finds nothing (an application installed since).
class DesktopApps {
 public:
  std::vector<InstalledApp> installed();
  // The application a client belongs to: its GTK application id names the entry; else an
  // entry whose StartupWMClass is the WM_CLASS class or instance; else an entry whose id is
  // one of them (letter case ignored, so "XTerm" finds "xterm").
  std::optional<DesktopApp> for_client(const std::optional<std::string>& gtk_app_id,
                                       const std::optional<std::string>& klass,
                                       const std::optional<std::string>& instance);
  std::optional<DesktopApp> by_id(std::string_view id);
  // The application an application path names: its .desktop file, its program (an
  // executable's path), or a bundle path whose last part without ".app" is an entry's id, the
  // id's last dotted part or its name (letter case ignored).
  std::optional<DesktopApp> for_path(std::string_view path);

  // Launches the entry of a .desktop file; false when it cannot be read or started.
  static bool launch(const std::string& desktop_file);
  // Opens a URL or file:// URI with its default handler.
  static bool open_uri(const std::string& uri);

 private:
  template <class Match>
  std::optional<DesktopApp> find(Match match);
  // Reads the list when it was never read, or with `force` when it is older than a second;
  // `lock` (on mu_) is released while GIO reads.
  void load(std::unique_lock<std::mutex>& lock, bool force);

  std::mutex mu_;
  std::condition_variable loaded_cv_;  // a read under way has ended
  std::vector<DesktopApp> apps_;
  bool loaded_ = false;
  bool loading_ = false;
  std::chrono::steady_clock::time_point loaded_at_{};
};

}  // namespace mirvex::sys::x11
