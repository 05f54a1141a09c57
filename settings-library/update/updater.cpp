#include "update/updater.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTextDocument>
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/log.h"
#include "update/update_view.h"

#ifndef MIRVEX_UPDATE_FEED
#define MIRVEX_UPDATE_FEED ""
#endif
#ifndef MIRVEX_UPDATE_PUBLIC_KEY
#define MIRVEX_UPDATE_PUBLIC_KEY ""
#endif

namespace mirvex::update {

namespace {
// Main thread only, like every window of the library.
std::unique_ptr<Updater> SHARED;
}  // namespace

std::optional<QString> plain_notes(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  QString text = doc.toPlainText().trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

Updater::Updater() = default;

Updater::~Updater() {
  delete window_.data();
  // The framework may still report while it winds down; it must not reach a half-gone driver.
  updater_.reset();
}

Updater* Updater::shared() { return SHARED.get(); }

Updater& Updater::replace_shared() {
  SHARED = std::make_unique<Updater>();
  return *SHARED;
}

QString Updater::current() { return MIRVEX_VERSION; }

UpdateView* Updater::window() const { return window_; }

void Updater::start() {
  const QString feed = MIRVEX_UPDATE_FEED;
  if (feed.isEmpty()) {
    log::log("mirvex: updater did not start: this build carries no update feed");
    return;
  }
  start(FeedConfig{QUrl(feed), MIRVEX_UPDATE_PUBLIC_KEY, current()}, UpdatePrefs(Defaults()),
        std::make_shared<SystemInstaller>(QDBusConnection::systemBus(), QCoreApplication::applicationFilePath()));
}

void Updater::start(FeedConfig config, UpdatePrefs prefs, std::shared_ptr<Installer> installer) {
  auto updater = std::make_unique<FeedUpdater>(std::move(config), std::move(prefs), std::move(installer), *this);
  const QString error = updater->start();
  if (!error.isEmpty()) {
    log::log(fmt::format("mirvex: updater did not start: {}", error.toStdString()));
    return;
  }
  updater_ = std::move(updater);
}

void Updater::checkNow() {
  if (updater_) updater_->checkForUpdates();
}

bool Updater::automatic() const { return !updater_ || updater_->automaticallyChecksForUpdates(); }

void Updater::setAutomatic(bool on) {
  if (updater_) updater_->setAutomaticallyChecksForUpdates(on);
}

void Updater::set_step(Step step) {
  step_ = std::move(step);
  emit changed();
}

void Updater::show(Step step) {
  set_step(std::move(step));
  if (!window_) window_ = new UpdateView(*this);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void Updater::close() {
  if (window_) {
    window_->hide();
    window_->deleteLater();  // a button of it may be what called
    window_ = nullptr;
  }
  choose_ = nullptr;
  cancel_ = nullptr;
  acknowledge_ = nullptr;
}

void Updater::primary() {
  if (std::holds_alternative<Found>(step_) || std::holds_alternative<Ready>(step_)) {
    if (auto choose = std::exchange(choose_, nullptr)) choose(Choice::Install);
  } else if (std::holds_alternative<Failed>(step_) || std::holds_alternative<UpToDate>(step_)) {
    Handler acknowledge = std::exchange(acknowledge_, nullptr);
    close();
    if (acknowledge) acknowledge();
  }
}

void Updater::secondary() {
  if (std::holds_alternative<Found>(step_) || std::holds_alternative<Ready>(step_)) {
    ReplyHandler choose = std::exchange(choose_, nullptr);
    close();
    if (choose) choose(Choice::Dismiss);
  } else if (std::holds_alternative<Checking>(step_) || std::holds_alternative<Downloading>(step_)) {
    if (Handler cancel = std::exchange(cancel_, nullptr)) cancel();
    close();
  } else if (std::holds_alternative<Failed>(step_) || std::holds_alternative<UpToDate>(step_)) {
    Handler acknowledge = std::exchange(acknowledge_, nullptr);
    close();
    if (acknowledge) acknowledge();
  }
}

void Updater::skip() {
  ReplyHandler choose = std::exchange(choose_, nullptr);
  close();
  if (choose) choose(Choice::Skip);
}

CheckPermission Updater::permission_for_automatic_checks() { return {.automatic = true, .send_profile = false}; }

void Updater::show_user_initiated_check(Handler cancel) {
  cancel_ = std::move(cancel);
  show(Checking{});
}

void Updater::show_update_found(const QString& version, const QString& notes_html, ReplyHandler reply) {
  version_ = version;
  choose_ = std::move(reply);
  show(Found{plain_notes(notes_html)});
}

void Updater::show_update_not_found(Handler acknowledge) {
  acknowledge_ = std::move(acknowledge);
  show(UpToDate{});
}

void Updater::show_error(const QString& message, Handler acknowledge) {
  acknowledge_ = std::move(acknowledge);
  show(Failed{message});
}

void Updater::show_download_initiated(Handler cancel) {
  cancel_ = std::move(cancel);
  show(Downloading{});
}

void Updater::show_download_expected_length(uint64_t bytes) {
  if (auto* d = std::get_if<Downloading>(&step_)) set_step(Downloading{d->received, bytes});
}

void Updater::show_download_received(uint64_t bytes) {
  if (auto* d = std::get_if<Downloading>(&step_)) set_step(Downloading{d->received + bytes, d->expected});
}

void Updater::show_extraction_started() {
  cancel_ = nullptr;
  set_step(Extracting{0});
}

void Updater::show_extraction_progress(double fraction) { set_step(Extracting{std::clamp(fraction, 0.0, 1.0)}); }

void Updater::show_ready_to_install(ReplyHandler reply) {
  choose_ = std::move(reply);
  show(Ready{});
}

void Updater::show_installing(bool, Handler) { set_step(Installing{}); }

void Updater::show_installed_and_relaunched(Handler acknowledge) {
  close();
  if (acknowledge) acknowledge();
}

void Updater::show_update_in_focus() {
  if (window_) {
    window_->raise();
    window_->activateWindow();
  }
}

}  // namespace mirvex::update
