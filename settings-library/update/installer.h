// Installing a verified package and restarting the program afterwards.
//
// SystemInstaller hands the package to PackageKit over D-Bus (a transaction's InstallFiles,
// which asks for the administrator's consent through polkit) and, where no PackageKit runs,
// to `pkexec apt-get install -y <file>`. Tests put a recording stand-in in its place.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

namespace mirvex::update {

class Installer {
 public:
  virtual ~Installer() = default;
  // Installs the package file; `done` gets an empty text on success, else what went wrong.
  virtual void install(const QString& package, std::function<void(QString error)> done) = 0;
  // Starts the program anew once this process has ended, then ends this process.
  virtual void relaunch() = 0;
};

class SystemInstaller : public QObject, public Installer {
  Q_OBJECT
 public:
  // `bus` is where PackageKit is looked for: the system bus, or a test's own bus.
  // `program` is the file to restart (taken before an install can replace it).
  SystemInstaller(QDBusConnection bus, QString program);

  void install(const QString& package, std::function<void(QString)> done) override;
  void relaunch() override;

 private:
  void install_with_packagekit(const QString& transaction, const QString& package, std::function<void(QString)> done);
  void install_with_apt(const QString& package, std::function<void(QString)> done);

  QDBusConnection bus_;
  QString program_;
};

}  // namespace mirvex::update
