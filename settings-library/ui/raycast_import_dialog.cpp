#include "ui/raycast_import_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>

#include "core/log.h"
#include "model/app_resolver.h"
#include "model/store.h"
#include "ui/import_alerts.h"

namespace mirvex::lib::RaycastImport {

namespace fs = std::filesystem;

namespace {

constexpr auto POLL = std::chrono::milliseconds(20);

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

fs::path standard(QStandardPaths::StandardLocation where) {
  return QStandardPaths::writableLocation(where).toStdString();
}

}  // namespace

bool installed() { return false; }

std::optional<fs::path> latest_in(const std::vector<fs::path>& folders) {
  std::optional<fs::path> best;
  fs::file_time_type best_time = fs::file_time_type::min();
  for (const fs::path& folder : folders) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".rayconfig" || !it->is_regular_file(ec)) continue;
      std::error_code time_ec;
      fs::file_time_type t = it->last_write_time(time_ec);
      if (time_ec) t = fs::file_time_type::min();  // without a date: the distant past
      if (!best || t > best_time) best = it->path(), best_time = t;
    }
  }
  return best;
}

std::optional<fs::path> latestExport(bool full_disk) {
  if (!full_disk) return std::nullopt;
  return latest_in({standard(QStandardPaths::DownloadLocation), standard(QStandardPaths::DesktopLocation)});
}

Dialogs qt_dialogs() {
  Dialogs d;
  d.choose = [](QWidget* parent, const QString& start) -> std::optional<QString> {
    const QString file =
        QFileDialog::getOpenFileName(parent, "Choose the file Raycast saved with Settings › Advanced › Export.", start,
                                     "Raycast export (*.rayconfig)");
    if (file.isEmpty()) return std::nullopt;
    return file;
  };
  d.password = [](QWidget* parent, const QString& message, const QString& informative) -> std::optional<QString> {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(message);
    dialog.setLabelText(message + "\n\n" + informative);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText("OK");
    if (auto* field = dialog.findChild<QLineEdit*>()) field->setMinimumSize(260, 24);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
  };
  d.warn = import_warning;
  d.confirm = import_confirmed;
  return d;
}

Run::Run(Store& store, Dialogs dialogs, raycast::BundleResolver resolve, QWidget* parent)
    : QObject(parent), store_(store), dialogs_(std::move(dialogs)), resolve_(std::move(resolve)), parent_(parent) {}

void Run::start(std::optional<fs::path> from, std::function<void(int)> done) {
  done_ = std::move(done);
  const QString start = from ? QString::fromStdString(from->parent_path().string())
                             : QString::fromStdString(standard(QStandardPaths::DownloadLocation).string());
  const std::optional<QString> file = dialogs_.choose(parent_, start);
  if (!file) return finish();
  const QString name = QFileInfo(*file).completeBaseName();
  const std::optional<QString> password =
      dialogs_.password(parent_, "Password for “" + name + "”",
                        "The password you set when exporting from Raycast. Leave it empty if you didn’t set one.");
  if (!password) return finish();
  decoding_ = raycast::read_async(fs::path(file->toStdString()), password->toStdString(), resolve_);
  progress_ = new QProgressDialog("Reading “" + name + "”…", QString(), 0, 0, parent_);
  progress_->setWindowTitle("Raycast import");
  progress_->setMinimumDuration(0);
  progress_->setWindowModality(Qt::WindowModal);
  progress_->show();
  poll();
}

void Run::poll() {
  if (decoding_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    QTimer::singleShot(POLL, this, &Run::poll);
    return;
  }
  if (progress_) progress_->deleteLater();
  conclude(decoding_.get());
}

void Run::conclude(const raycast::ReadResult& result) {
  const raycast::ImportPrompts prompts{[this](raycast::Failure f) {
                                         const raycast::AlertText t = raycast::failure_text(f);
                                         dialogs_.warn(parent_, q(t.message), q(t.informative));
                                       },
                                       [this] {
                                         dialogs_.warn(parent_, q(raycast::NOTHING_TO_IMPORT.message),
                                                       q(raycast::NOTHING_TO_IMPORT.informative));
                                       },
                                       [this](const raycast::ImportPlan& p) {
                                         return dialogs_.confirm(parent_, QString::fromStdString(raycast::question(p)),
                                                                 QString::fromStdString(raycast::details(p)));
                                       }};
  const std::optional<size_t> written = raycast::apply(result, store_.defaults(), prompts);
  if (written) {
    log::log("settings: imported " + std::to_string(*written) + " app hotkeys from Raycast");
    store_.onChange();
    if (done_) done_(static_cast<int>(*written));
  }
  finish();
}

void Run::finish() {
  emit finished();
  deleteLater();
}

Run* run(QWidget* parent, std::optional<fs::path> from, std::function<void(int)> done) {
  auto* r = new Run(Store::shared(), qt_dialogs(), resolver(index_applications(application_folders())), parent);
  r->start(std::move(from), std::move(done));
  return r;
}

}  // namespace mirvex::lib::RaycastImport
