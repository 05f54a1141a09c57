// Handing a verified package to the system: PackageKit over D-Bus (a stand-in service on a
// private bus started here) and, where no PackageKit answers, `pkexec apt-get install` (a
// recording stand-in for pkexec first on PATH).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "update/installer.h"

namespace mirvex::update {
namespace {

constexpr const char* PK = "org.freedesktop.PackageKit";
constexpr const char* TX_PATH = "/org/freedesktop/PackageKit/tx1";
constexpr const char* TX = "org.freedesktop.PackageKit.Transaction";

// PackageKit as far as an install of a local file goes: one transaction that ends as told.
class FakePackageKit : public QDBusVirtualObject {
 public:
  uint exit = 1;  // success
  QString error;
  std::vector<QString> calls;
  QStringList files;
  qulonglong flags = 99;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
    calls.push_back(m.member());
    if (m.member() == "CreateTransaction") return c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(TX_PATH))));
    if (m.member() == "SetHints") return c.send(m.createReply());
    if (m.member() != "InstallFiles") return false;
    flags = m.arguments().value(0).toULongLong();
    files = m.arguments().value(1).toStringList();
    c.send(m.createReply());
    if (!error.isEmpty()) c.send(QDBusMessage::createSignal(TX_PATH, TX, "ErrorCode") << uint(4) << error);
    return c.send(QDBusMessage::createSignal(TX_PATH, TX, "Finished") << exit << uint(10));
  }
};

bool wait_until(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 10'000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

class InstallerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "installer_test";
    static char* argv[] = {arg0, nullptr};
    app_ = new QCoreApplication(argc, argv);
    bus_ = new QProcess;
    bus_->start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (bus_->waitForReadyRead(10'000)) address_ = QString::fromUtf8(bus_->readLine()).trimmed();
  }
  static void TearDownTestSuite() {
    QDBusConnection::disconnectFromBus("client");
    QDBusConnection::disconnectFromBus("service");
    bus_->kill();
    bus_->waitForFinished();
    delete bus_;
    delete app_;
  }

  void SetUp() override {
    ASSERT_FALSE(address_.isEmpty()) << "dbus-daemon did not start";
    package_ = dir_.filePath("mirvex_9.9.9.deb");
    QFile f(package_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("package");
    // pkexec's stand-in records its arguments and exits with the status in $PKEXEC_STATUS.
    QFile stub(dir_.filePath("pkexec"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write(
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$PKEXEC_RECORD\"\necho 'E: last words'\nexit \"${PKEXEC_STATUS:-0}\"\n");
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", dir_.path().toUtf8() + ":" + qgetenv("PATH"));
    qputenv("PKEXEC_RECORD", dir_.filePath("record").toUtf8());
  }

  // Installs through a SystemInstaller on `bus` and waits for the outcome.
  std::optional<QString> install(QDBusConnection bus) {
    SystemInstaller installer(bus, "/usr/bin/mirvex");
    std::optional<QString> outcome;
    installer.install(package_, [&](QString error) { outcome = error; });
    wait_until([&] { return outcome.has_value(); });
    return outcome;
  }
  QString pkexec_record() const {
    QFile f(dir_.filePath("record"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  static inline QCoreApplication* app_ = nullptr;
  static inline QProcess* bus_ = nullptr;
  static inline QString address_;
  QTemporaryDir dir_;
  QString package_;
};

TEST_F(InstallerTest, HandsThePackageToPackageKit) {
  QDBusConnection service = QDBusConnection::connectToBus(address_, "service");
  FakePackageKit pk;
  ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/PackageKit", &pk, QDBusConnection::SubPath));
  ASSERT_TRUE(service.registerService(PK));

  EXPECT_EQ(install(QDBusConnection::connectToBus(address_, "client")), QString());
  EXPECT_EQ(pk.calls, (std::vector<QString>{"CreateTransaction", "SetHints", "InstallFiles"}));
  EXPECT_EQ(pk.files, QStringList{package_});
  EXPECT_EQ(pk.flags, 0u) << "no 'only trusted' flag: the package is ours, verified by its signature";
  EXPECT_EQ(pkexec_record(), "") << "apt-get is only the fallback";

  pk.exit = 2;  // failed
  pk.error = "Not authorized";
  EXPECT_EQ(install(QDBusConnection::connectToBus(address_, "client")),
            "PackageKit could not install the update: Not authorized");
  pk.exit = 3;
  pk.error.clear();
  EXPECT_EQ(install(QDBusConnection::connectToBus(address_, "client")), "The installation was cancelled.");
  EXPECT_EQ(pkexec_record(), "") << "a PackageKit that refuses is not worked around";

  service.unregisterService(PK);
  service.unregisterObject("/org/freedesktop/PackageKit", QDBusConnection::UnregisterTree);
}

TEST_F(InstallerTest, FallsBackToPkexecAptGetWithoutPackageKit) {
  const QString expected = "apt-get\ninstall\n-y\n" + package_ + "\n";
  EXPECT_EQ(install(QDBusConnection::connectToBus(address_, "client")), QString()) << "no PackageKit on the bus";
  EXPECT_EQ(pkexec_record(), expected);
  QFile::remove(dir_.filePath("record"));
  EXPECT_EQ(install(QDBusConnection("no such bus")), QString()) << "no bus at all";
  EXPECT_EQ(pkexec_record(), expected);

  qputenv("PKEXEC_STATUS", "126");
  EXPECT_EQ(install(QDBusConnection("no such bus")), "The installation was not authorised.");
  qputenv("PKEXEC_STATUS", "100");
  EXPECT_EQ(install(QDBusConnection("no such bus")),
            "apt-get could not install the update (exit status 100): E: last words");
  qunsetenv("PKEXEC_STATUS");
}

}  // namespace
}  // namespace mirvex::update
