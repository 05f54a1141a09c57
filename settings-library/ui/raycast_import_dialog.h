// The interactive Raycast import: the export file chosen in a file dialog, its password asked,
// the file decoded on a worker thread under a progress dialog, the outcome shown, and after
// the user confirms the new app hotkeys written in one write. Every failure ends in an alert
// and writes nothing; cancelling the file dialog ends the import silently.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>

#include "core/raycast_import.h"

class QProgressDialog;
class QWidget;

namespace mirvex::lib {

class Store;

namespace RaycastImport {

// Raycast is a macOS application: nothing installs it here, so only an export file brings
// its hotkeys.
bool installed();
// The newest ".rayconfig" in the user's Downloads and Desktop folders by modification time;
// none without full disk access or when there is none.
std::optional<std::filesystem::path> latestExport(bool full_disk);
std::optional<std::filesystem::path> latest_in(const std::vector<std::filesystem::path>& folders);

// The dialogs an import shows: Qt's by default (`qt_dialogs`), a script in tests.
struct Dialogs {
  // The open panel; the chosen file, or none when cancelled.
  std::function<std::optional<QString>(QWidget* parent, const QString& start)> choose;
  // The password alert; the text (possibly empty), or none when cancelled.
  std::function<std::optional<QString>(QWidget* parent, const QString& message, const QString& informative)> password;
  std::function<void(QWidget* parent, const QString& message, const QString& informative)> warn;
  // "Import" / "Cancel"; true on "Import".
  std::function<bool(QWidget* parent, const QString& message, const QString& informative)> confirm;
};
Dialogs qt_dialogs();

// One import in flight; deletes itself when it ends.
class Run : public QObject {
  Q_OBJECT
 public:
  Run(Store& store, Dialogs dialogs, raycast::BundleResolver resolve, QWidget* parent);
  // Starts in the folder of `from` (else Downloads). `done` gets the number written; it is not
  // called when the user cancels or nothing is written.
  void start(std::optional<std::filesystem::path> from, std::function<void(int)> done);

 signals:
  void finished();

 private:
  void poll();
  void finish();
  void conclude(const raycast::ReadResult& result);

  Store& store_;
  Dialogs dialogs_;
  raycast::BundleResolver resolve_;
  QPointer<QWidget> parent_;
  std::function<void(int)> done_;
  std::future<raycast::ReadResult> decoding_;
  QPointer<QProgressDialog> progress_;
};

// The import with Qt's dialogs and the installed applications; returns the run (owned by
// itself) so a caller may follow it.
Run* run(QWidget* parent, std::optional<std::filesystem::path> from, std::function<void(int)> done);

}  // namespace RaycastImport
}  // namespace mirvex::lib
