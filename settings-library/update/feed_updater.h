// The update framework: checks the release's feed, downloads the newest package, verifies its
// Ed25519 signature against the key the release carries, and installs it, reporting every
// stage to a UserDriver and acting on the answers it hands back.
//
// One session at a time: a check, then (when the user chooses to install) the download, the
// verification, the wait for "install" and the installation. Nothing is offered for install
// before its signature verified. Only HTTPS is fetched; a test configuration may also allow
// plain HTTP from the loopback interface, which the program's own configuration never does.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>

#include "model/update_feed.h"
#include "model/update_prefs.h"
#include "update/installer.h"
#include "update/user_driver.h"

class QNetworkReply;
class QFile;

namespace mirvex::update {

struct FeedConfig {
  QUrl feed;
  QByteArray public_key_base64;
  QString current_version;
  int first_check_delay_ms = 60'000;  // the automatic check after start-up
  bool allow_loopback_http = false;   // tests only
};

class FeedUpdater : public QObject {
  Q_OBJECT
 public:
  FeedUpdater(FeedConfig config, UpdatePrefs prefs, std::shared_ptr<Installer> installer, UserDriver& driver);
  ~FeedUpdater() override;

  // Checks the configuration and schedules the automatic checks. Returns what is wrong with
  // the configuration, or an empty text.
  QString start();

  // A check the user asked for: reported at every stage, including "no update".
  void checkForUpdates();
  // A check of its own: silent unless it finds a release that is not skipped.
  void checkInBackground();
  bool automaticallyChecksForUpdates() const { return prefs_.automatic(); }
  void setAutomaticallyChecksForUpdates(bool on);
  bool sessionInProgress() const { return busy_; }

 private:
  bool acceptable(const QUrl& url) const;
  void check(bool user);
  void on_feed();
  void on_choice(Choice choice);
  void download();
  void on_download_data();
  void on_download_finished();
  void verify();
  void install();
  void fail(const QString& message);
  void drop_reply();
  void end_session();
  Handler guarded(void (FeedUpdater::*method)());
  void maybe_check_automatically();

  FeedConfig config_;
  UpdatePrefs prefs_;
  std::shared_ptr<Installer> installer_;
  UserDriver& driver_;
  std::vector<unsigned char> key_;
  std::optional<Version> current_;
  QNetworkAccessManager network_;
  QTimer daily_;

  // The session.
  uint64_t session_ = 0;  // advanced when a session ends, so its late handlers do nothing
  bool busy_ = false;
  bool user_ = false;  // the user sees this session (asked for it, or saw its release)
  bool ready_ = false;
  std::optional<FeedItem> item_;
  QPointer<QNetworkReply> reply_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<QFile> file_;
  uint64_t received_ = 0;
  bool size_reported_ = false;
};

}  // namespace mirvex::update
