#include "ui/alttab_import_dialog.h"

#include <QFileDialog>
#include <QStandardPaths>

#include "core/log.h"
#include "model/store.h"
#include "ui/import_alerts.h"

namespace mirvex::lib::AltTabImport {

namespace fs = std::filesystem;
using mirvex::AltTabImport::Plan;

namespace {

QString plural(size_t n, const char* word) { return QString("%1 %2%3").arg(n).arg(word).arg(n == 1 ? "" : "s"); }

}  // namespace

std::optional<fs::path> domain_file() {
  for (std::string_view id : mirvex::AltTabImport::BUNDLE_IDS) {
    const fs::path file = Defaults::folder() / (std::string(id) + ".plist");
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

std::optional<Plan> read(const fs::path& file) {
  const Defaults domain = Defaults::at_path(file);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec) || domain.unreadable()) return std::nullopt;
  return mirvex::AltTabImport::read(domain);
}

std::optional<Plan> read() {
  const std::optional<fs::path> file = domain_file();
  return file ? read(*file) : std::nullopt;
}

QString details(const Plan& plan) {
  QString text = "Replaces mirvex’s shortcuts, look and filters with AltTab’s.";
  if (!plan.exceptions.empty()) text += " Adds " + plural(plan.exceptions.size(), "app exception") + ".";
  return text;
}

QString summary(const Plan& plan) {
  QString text =
      "Brings over these shortcuts with their filters and the " + QString::fromStdString(plan.look) + " look";
  if (!plan.exceptions.empty()) return text + ", plus " + plural(plan.exceptions.size(), "app exception") + ".";
  return text + ".";
}

bool apply(Store& store, const Plan& plan) {
  if (!mirvex::AltTabImport::apply(store.defaults(), plan)) return false;
  log::log("settings: imported AltTab's settings");
  store.onChange();
  return true;
}

Dialogs qt_dialogs() {
  Dialogs d;
  d.choose = [](QWidget* parent) -> std::optional<QString> {
    const QString file = QFileDialog::getOpenFileName(
        parent, "Choose AltTab’s preferences file (com.lwouis.alt-tab-macos.plist)",
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), "Preferences (*.plist);;All files (*)");
    if (file.isEmpty()) return std::nullopt;
    return file;
  };
  d.warn = import_warning;
  d.confirm = import_confirmed;
  return d;
}

bool run(QWidget* parent, Store& store, const Dialogs& dialogs, std::optional<fs::path> domain) {
  if (!domain) {
    const std::optional<QString> picked = dialogs.choose(parent);
    if (!picked) return false;
    domain = fs::path(picked->toStdString());
  }
  const std::optional<Plan> plan = read(*domain);
  if (!plan) {
    dialogs.warn(parent, "Couldn’t read AltTab’s settings",
                 "Choose the preferences file AltTab keeps its settings in (com.lwouis.alt-tab-macos.plist).");
    return false;
  }
  if (!dialogs.confirm(parent, "Import settings from AltTab?", details(*plan))) return false;
  if (apply(store, *plan)) return true;
  dialogs.warn(parent, "Couldn’t save the settings", "mirvex’s preferences file could not be written.");
  return false;
}

bool run(QWidget* parent) { return run(parent, Store::shared(), qt_dialogs(), domain_file()); }

}  // namespace mirvex::lib::AltTabImport
