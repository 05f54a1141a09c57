#include "update/feed_updater.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <utility>

#include <fmt/format.h>

#include "core/log.h"
#include "model/update_signature.h"

namespace mirvex::update {

namespace {

constexpr qint64 FEED_LIMIT = 1 << 20;       // a feed is a few hundred bytes; more is not one
constexpr int TRANSFER_TIMEOUT_MS = 60'000;  // without a byte for this long, a transfer fails
constexpr int64_t CHECK_INTERVAL_S = 24 * 60 * 60;
constexpr int DAILY_TIMER_MS = 60 * 60 * 1000;  // how often it looks whether a day has passed

QNetworkRequest request(const QUrl& url) {
  QNetworkRequest r(url);
  r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  r.setTransferTimeout(TRANSFER_TIMEOUT_MS);
  return r;
}

QString bytes(uint64_t n) { return QString::number(qulonglong(n)); }

}  // namespace

FeedUpdater::FeedUpdater(FeedConfig config, UpdatePrefs prefs, std::shared_ptr<Installer> installer, UserDriver& driver)
    : config_(std::move(config)), prefs_(std::move(prefs)), installer_(std::move(installer)), driver_(driver) {
  daily_.setInterval(DAILY_TIMER_MS);
  connect(&daily_, &QTimer::timeout, this, &FeedUpdater::maybe_check_automatically);
}

FeedUpdater::~FeedUpdater() { end_session(); }

bool FeedUpdater::acceptable(const QUrl& url) const {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == "https") return true;
  return config_.allow_loopback_http && url.scheme() == "http" && QHostAddress(url.host()).isLoopback();
}

QString FeedUpdater::start() {
  if (!acceptable(config_.feed)) return "the update feed address is not an HTTPS address: " + config_.feed.toString();
  std::optional<std::vector<unsigned char>> key = decode_public_key(config_.public_key_base64.toStdString());
  if (!key) return "the update key is not a base64 Ed25519 public key";
  key_ = std::move(*key);
  current_ = Version::parse(config_.current_version.toStdString());
  if (!current_) return "this build's version is not a release number: " + config_.current_version;
  if (!prefs_.automatic_decided()) prefs_.set_automatic(driver_.permission_for_automatic_checks().automatic);
  daily_.start();
  QTimer::singleShot(config_.first_check_delay_ms, this, &FeedUpdater::maybe_check_automatically);
  return {};
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool on) { prefs_.set_automatic(on); }

void FeedUpdater::maybe_check_automatically() {
  if (!prefs_.automatic() || busy_) return;
  if (QDateTime::currentSecsSinceEpoch() - prefs_.last_check() >= CHECK_INTERVAL_S) checkInBackground();
}

void FeedUpdater::checkForUpdates() { check(true); }
void FeedUpdater::checkInBackground() { check(false); }

Handler FeedUpdater::guarded(void (FeedUpdater::*method)()) {
  return [self = QPointer<FeedUpdater>(this), session = session_, method] {
    if (self && self->busy_ && self->session_ == session) (self.data()->*method)();
  };
}

void FeedUpdater::check(bool user) {
  if (busy_) {
    if (!user) return;
    if (user_) return driver_.show_update_in_focus();
    // The user asks while a check of its own runs unseen: it becomes the user's check.
    user_ = true;
    return driver_.show_user_initiated_check(guarded(&FeedUpdater::end_session));
  }
  busy_ = true;
  user_ = user;
  if (user) driver_.show_user_initiated_check(guarded(&FeedUpdater::end_session));
  reply_ = network_.get(request(config_.feed));
  connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
    if (received > FEED_LIMIT) fail("The update feed is too large to be one.");
  });
  connect(reply_, &QNetworkReply::finished, this, &FeedUpdater::on_feed);
}

void FeedUpdater::on_feed() {
  QNetworkReply* reply = std::exchange(reply_, nullptr);
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError)
    return fail("The update feed could not be fetched: " + reply->errorString());
  if (!acceptable(reply->url())) return fail("The update feed was redirected to an address that is not HTTPS.");
  prefs_.set_last_check(QDateTime::currentSecsSinceEpoch());
  FeedResult feed = parse_feed(reply->readAll().toStdString());
  if (!feed.newest) return fail(QString::fromStdString(feed.error));
  const FeedItem& item = *feed.newest;
  const QString version = QString::fromStdString(item.version.text());
  const int order = compare(item.version, *current_);
  if (order < 0)
    return fail(QString("The update feed offers mirvex %1, older than the installed %2; nothing was installed.")
                    .arg(version, config_.current_version));
  if (order == 0) {
    if (!user_) return end_session();
    return driver_.show_update_not_found(guarded(&FeedUpdater::end_session));
  }
  if (!acceptable(QUrl(QString::fromStdString(item.url))))
    return fail("The update feed names a package address that is not HTTPS; nothing was installed.");
  if (!user_ && prefs_.skipped() == item.version.text()) {
    log::log(fmt::format("update: mirvex {} is available but skipped", item.version.text()));
    return end_session();
  }
  item_ = std::move(feed.newest);
  user_ = true;
  driver_.show_update_found(version, QString::fromStdString(item_->notes),
                            [self = QPointer<FeedUpdater>(this), session = session_](Choice c) {
                              if (self && self->busy_ && self->session_ == session) self->on_choice(c);
                            });
}

void FeedUpdater::on_choice(Choice choice) {
  if (choice == Choice::Skip) prefs_.set_skipped(item_->version.text());
  if (choice != Choice::Install) return end_session();
  if (ready_) return install();
  download();
}

void FeedUpdater::download() {
  driver_.show_download_initiated(guarded(&FeedUpdater::end_session));
  dir_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath("mirvex-update-XXXXXX"));
  file_ = std::make_unique<QFile>(
      dir_->filePath(QString("mirvex_%1.deb").arg(QString::fromStdString(item_->version.text()))));
  if (!dir_->isValid() || !file_->open(QIODevice::WriteOnly))
    return fail("The update could not be saved: " + (dir_->isValid() ? file_->errorString() : dir_->errorString()));
  received_ = 0;
  size_reported_ = false;
  reply_ = network_.get(request(QUrl(QString::fromStdString(item_->url))));
  connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
    if (size_reported_) return;
    size_reported_ = true;
    driver_.show_download_expected_length(item_->size);  // the feed's size, not the server's
  });
  connect(reply_, &QNetworkReply::readyRead, this, &FeedUpdater::on_download_data);
  connect(reply_, &QNetworkReply::finished, this, &FeedUpdater::on_download_finished);
}

void FeedUpdater::on_download_data() {
  // An answer other than the file (its body is an error page) is no part of the package.
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 300) return fail(QString("The download failed: the server answered %1.").arg(status));
  const QByteArray data = reply_->readAll();
  if (data.isEmpty()) return;
  if (received_ + uint64_t(data.size()) > item_->size)
    return fail(QString("The download is larger than the update feed says (%1 bytes); nothing was installed.")
                    .arg(bytes(item_->size)));
  if (file_->write(data) != data.size()) return fail("The update could not be saved: " + file_->errorString());
  received_ += uint64_t(data.size());
  driver_.show_download_received(uint64_t(data.size()));
}

void FeedUpdater::on_download_finished() {
  if (!reply_) return;
  on_download_data();
  if (!busy_ || !reply_) return;  // failed on the last piece
  QNetworkReply* reply = std::exchange(reply_, nullptr);
  reply->deleteLater();
  // A connection that ended early is reported as what it means for the package.
  if (received_ != item_->size)
    return fail(QString("The download is incomplete (%1 of %2 bytes); nothing was installed.")
                    .arg(bytes(received_), bytes(item_->size)));
  if (reply->error() != QNetworkReply::NoError) return fail("The download failed: " + reply->errorString());
  if (!acceptable(reply->url())) return fail("The download was redirected to an address that is not HTTPS.");
  if (!file_->flush()) return fail("The update could not be saved: " + file_->errorString());
  file_->close();
  driver_.show_extraction_started();
  driver_.show_extraction_progress(0);
  // From the event loop, so that the window shows the stage before the work.
  QTimer::singleShot(0, this, guarded(&FeedUpdater::verify));
}

void FeedUpdater::verify() {
  QFile in(file_->fileName());
  QByteArray data;
  if (in.open(QIODevice::ReadOnly)) data = in.readAll();
  const bool ok = uint64_t(data.size()) == item_->size &&
                  verify_ed25519(key_, {reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())},
                                 item_->signature);
  if (!ok) return fail("The update's signature does not verify; nothing was installed.");
  driver_.show_extraction_progress(1);
  ready_ = true;
  driver_.show_ready_to_install([self = QPointer<FeedUpdater>(this), session = session_](Choice c) {
    if (self && self->busy_ && self->session_ == session) self->on_choice(c);
  });
}

void FeedUpdater::install() {
  driver_.show_installing(false, {});
  installer_->install(file_->fileName(), [self = QPointer<FeedUpdater>(this), session = session_](QString error) {
    if (!self || !self->busy_ || self->session_ != session) return;
    if (!error.isEmpty()) return self->fail(error);
    log::log(fmt::format("update: installed mirvex {}", self->item_->version.text()));
    self->driver_.show_installed_and_relaunched([installer = self->installer_, self] {
      if (self) self->end_session();
      installer->relaunch();
    });
  });
}

void FeedUpdater::fail(const QString& message) {
  drop_reply();
  file_.reset();
  dir_.reset();  // removes the download
  ready_ = false;
  log::log(fmt::format("update: {}", message.toStdString()));
  if (!user_) return end_session();
  driver_.show_error(message, guarded(&FeedUpdater::end_session));
}

void FeedUpdater::drop_reply() {
  if (!reply_) return;
  QNetworkReply* reply = std::exchange(reply_, nullptr);
  reply->disconnect(this);
  // Often called from one of the reply's own signals, where aborting it at once confuses it.
  QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
  reply->deleteLater();
}

void FeedUpdater::end_session() {
  drop_reply();
  file_.reset();
  dir_.reset();
  item_.reset();
  ready_ = false;
  user_ = false;
  busy_ = false;
  ++session_;
}

}  // namespace mirvex::update
