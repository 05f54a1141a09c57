// What the update framework (FeedUpdater) reports to the user interface, and the answers it
// takes back. All calls on the main thread; a handler is called at most once, and a handler of
// a session that has ended (cancelled, failed, replaced) does nothing.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace mirvex::update {

// The user's three answers to an update found or ready to install.
enum class Choice { Install, Skip, Dismiss };

using ReplyHandler = std::function<void(Choice)>;
using Handler = std::function<void()>;

struct CheckPermission {
  bool automatic;     // check once a day without being asked
  bool send_profile;  // send a system profile with the checks (this framework never does)
};

class UserDriver {
 public:
  virtual ~UserDriver() = default;

  // Asked once, while the automatic-check setting has never been set.
  virtual CheckPermission permission_for_automatic_checks() = 0;
  // A check the user asked for has started; `cancel` stops it.
  virtual void show_user_initiated_check(Handler cancel) = 0;
  // A newer release: its version, its notes (HTML, may be empty) and where the answer goes.
  virtual void show_update_found(const QString& version, const QString& notes_html, ReplyHandler reply) = 0;
  // The installed release is the newest (only for checks the user asked for).
  virtual void show_update_not_found(Handler acknowledge) = 0;
  // The check, the download, the verification or the installation failed.
  virtual void show_error(const QString& message, Handler acknowledge) = 0;
  virtual void show_download_initiated(Handler cancel) = 0;
  virtual void show_download_expected_length(uint64_t bytes) = 0;
  virtual void show_download_received(uint64_t bytes) = 0;
  // The download is complete and its signature is being checked.
  virtual void show_extraction_started() = 0;
  virtual void show_extraction_progress(double fraction) = 0;
  // The verified package waits for the user: install (and relaunch) or dismiss.
  virtual void show_ready_to_install(ReplyHandler reply) = 0;
  virtual void show_installing(bool application_terminated, Handler retry) = 0;
  // Installed; `acknowledge` restarts the program.
  virtual void show_installed_and_relaunched(Handler acknowledge) = 0;
  // The user asked to check while a session is under way: bring it forward.
  virtual void show_update_in_focus() = 0;
};

}  // namespace mirvex::update
