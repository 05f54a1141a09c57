#include "update/installer.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "core/log.h"

namespace mirvex::update {

namespace {

constexpr const char* PK_SERVICE = "org.freedesktop.PackageKit";
constexpr const char* PK_PATH = "/org/freedesktop/PackageKit";
constexpr const char* PK_TRANSACTION = "org.freedesktop.PackageKit.Transaction";
constexpr uint PK_EXIT_SUCCESS = 1;
constexpr uint PK_EXIT_CANCELLED = 3;

// Collects one transaction's outcome: the last error reported, then its end.
class Transaction : public QObject {
  Q_OBJECT
 public:
  explicit Transaction(std::function<void(QString)> done) : done_(std::move(done)) {}

  void finish(const QString& error) {
    if (!done_) return;
    auto done = std::exchange(done_, nullptr);
    deleteLater();
    done(error);
  }

 public slots:
  void error_code(uint code, const QString& details) {
    error_ = details.isEmpty() ? QString("error %1").arg(code) : details;
  }
  void finished(uint exit, uint /*runtime*/) {
    if (exit == PK_EXIT_SUCCESS) finish({});
    else if (exit == PK_EXIT_CANCELLED) finish("The installation was cancelled.");
    else
      finish("PackageKit could not install the update: " + (error_.isEmpty() ? QString("exit %1").arg(exit) : error_));
  }

 private:
  std::function<void(QString)> done_;
  QString error_;
};

// PackageKit is absent (rather than present and refusing): then apt-get is tried instead.
bool service_missing(const QDBusError& e) {
  return e.type() == QDBusError::ServiceUnknown || e.name() == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
         e.type() == QDBusError::Disconnected || e.type() == QDBusError::NoServer;
}

}  // namespace

SystemInstaller::SystemInstaller(QDBusConnection bus, QString program)
    : bus_(std::move(bus)), program_(std::move(program)) {}

void SystemInstaller::install(const QString& package, std::function<void(QString)> done) {
  if (!bus_.isConnected()) {
    install_with_apt(package, std::move(done));
    return;
  }
  const QDBusMessage call = QDBusMessage::createMethodCall(PK_SERVICE, PK_PATH, PK_SERVICE, "CreateTransaction");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, package, done = std::move(done)](QDBusPendingCallWatcher* w) mutable {
            w->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *w;
            if (reply.isError()) {
              if (service_missing(reply.error())) {
                log::log(fmt::format("update: PackageKit is not available ({}); trying apt-get",
                                     reply.error().message().toStdString()));
                install_with_apt(package, std::move(done));
              } else {
                done("PackageKit refused the installation: " + reply.error().message());
              }
              return;
            }
            install_with_packagekit(reply.value().path(), package, std::move(done));
          });
}

void SystemInstaller::install_with_packagekit(const QString& path, const QString& package,
                                              std::function<void(QString)> done) {
  auto* t = new Transaction(std::move(done));
  t->setParent(this);
  bus_.connect(PK_SERVICE, path, PK_TRANSACTION, "ErrorCode", t, SLOT(error_code(uint, QString)));
  bus_.connect(PK_SERVICE, path, PK_TRANSACTION, "Finished", t, SLOT(finished(uint, uint)));
  // Let polkit ask the user for consent.
  QDBusMessage hints = QDBusMessage::createMethodCall(PK_SERVICE, path, PK_TRANSACTION, "SetHints");
  hints << QStringList{"interactive=true"};
  bus_.asyncCall(hints);
  QDBusMessage call = QDBusMessage::createMethodCall(PK_SERVICE, path, PK_TRANSACTION, "InstallFiles");
  call << QVariant::fromValue(qulonglong(0)) << QStringList{package};
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), t);
  connect(watcher, &QDBusPendingCallWatcher::finished, t, [t](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<> reply = *w;
    if (reply.isError()) t->finish("PackageKit refused the installation: " + reply.error().message());
  });
}

void SystemInstaller::install_with_apt(const QString& package, std::function<void(QString)> done) {
  auto* apt = new QProcess(this);
  apt->setProcessChannelMode(QProcess::MergedChannels);
  connect(apt, &QProcess::finished, this, [apt, done](int code, QProcess::ExitStatus status) {
    apt->deleteLater();
    if (status == QProcess::NormalExit && code == 0) return done({});
    const QString out = QString::fromLocal8Bit(apt->readAll()).trimmed();
    const QString last = out.section('\n', -1);
    // pkexec exits 126 when the user dismisses the authentication, 127 when not authorised.
    if (code == 126 || code == 127) return done("The installation was not authorised.");
    done(QString("apt-get could not install the update (exit status %1)%2")
             .arg(code)
             .arg(last.isEmpty() ? "." : ": " + last));
  });
  connect(apt, &QProcess::errorOccurred, this, [apt, done](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    apt->deleteLater();
    done("Neither PackageKit nor pkexec is available to install the update.");
  });
  apt->start("pkexec", {"apt-get", "install", "-y", package});
}

void SystemInstaller::relaunch() {
  // A waiter outlives this process and starts the (new) program once it has gone, so that the
  // single-instance check does not turn the new one away.
  const QString pid = QString::number(QCoreApplication::applicationPid());
  const bool started = QProcess::startDetached(
      "/bin/sh",
      {"-c", "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\"", "mirvex-relaunch", pid, program_});
  if (!started) log::log(fmt::format("update: could not start {} again; start it by hand", program_.toStdString()));
  QCoreApplication::quit();
}

}  // namespace mirvex::update

#include "installer.moc"
