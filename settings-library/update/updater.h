// The updater's user interface: the update framework (FeedUpdater) reports each stage here;
// the Updater keeps it in `step`, shows it in one small window (UpdateView), and hands the
// user's answers back through the handlers the framework gave it.
//
// One shared instance, replaced by every mirvex_updater_start. The settings window's controls
// use the public operations: checkNow() (the "Check Now" button and the menu's "Check for
// Updates…"), automatic()/setAutomatic() (the automatic-check switch) and hasUpdater() (both
// are disabled or absent without an updater).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "update/feed_updater.h"
#include "update/user_driver.h"

namespace mirvex::update {

class UpdateView;

class Updater : public QObject, public UserDriver {
  Q_OBJECT
 public:
  struct Found {
    std::optional<QString> notes;
  };
  struct Downloading {
    uint64_t received = 0;
    uint64_t expected = 0;  // 0 until the framework reports the size
  };
  struct Extracting {
    double fraction = 0;
  };
  struct Failed {
    QString message;
  };
  struct Checking {};
  struct Ready {};
  struct Installing {};
  struct UpToDate {};
  using Step = std::variant<Found, Downloading, Extracting, Failed, Checking, Ready, Installing, UpToDate>;

  Updater();
  ~Updater() override;

  // The shared updater, absent until the first mirvex_updater_start.
  static Updater* shared();
  // Makes a new updater the shared one (the earlier one is deleted).
  static Updater& replace_shared();
  // This program's version ("0.1.0").
  static QString current();

  // Starts the framework with the feed and key this build carries; without them (a
  // development build) or when they are unusable, logs why and leaves no updater.
  void start();
  // Starts it with a configuration of its own (tests: a loopback feed, a recording installer).
  void start(FeedConfig config, UpdatePrefs prefs, std::shared_ptr<Installer> installer);

  bool hasUpdater() const { return updater_ != nullptr; }
  void checkNow();
  bool automatic() const;  // true without an updater
  void setAutomatic(bool on);

  const Step& step() const { return step_; }
  const QString& version() const { return version_; }
  UpdateView* window() const;

  void show(Step step);
  void close();
  void primary();
  void secondary();
  void skip();

  // The framework's reports.
  CheckPermission permission_for_automatic_checks() override;
  void show_user_initiated_check(Handler cancel) override;
  void show_update_found(const QString& version, const QString& notes_html, ReplyHandler reply) override;
  void show_update_not_found(Handler acknowledge) override;
  void show_error(const QString& message, Handler acknowledge) override;
  void show_download_initiated(Handler cancel) override;
  void show_download_expected_length(uint64_t bytes) override;
  void show_download_received(uint64_t bytes) override;
  void show_extraction_started() override;
  void show_extraction_progress(double fraction) override;
  void show_ready_to_install(ReplyHandler reply) override;
  void show_installing(bool application_terminated, Handler retry) override;
  void show_installed_and_relaunched(Handler acknowledge) override;
  void show_update_in_focus() override;

 signals:
  // `step` or `version` changed.
  void changed();

 private:
  void set_step(Step step);

  Step step_ = Checking{};
  QString version_;
  std::unique_ptr<FeedUpdater> updater_;
  QPointer<UpdateView> window_;
  ReplyHandler choose_;
  Handler cancel_;
  Handler acknowledge_;
};

// The release notes as plain text: the HTML's text, trimmed; nothing when that is empty.
std::optional<QString> plain_notes(const QString& html);

}  // namespace mirvex::update
