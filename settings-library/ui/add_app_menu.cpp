#include "ui/add_app_menu.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QStandardPaths>

namespace mirvex::lib {

AddAppMenu::AddAppMenu(std::function<bool(const QString&)> excluded, QWidget* parent)
    : QPushButton(QIcon::fromTheme("list-add"), "Add App", parent), excluded_(std::move(excluded)) {
  setAccessibleName("Add App");
  menu_ = new QMenu(this);
  setMenu(menu_);
  connect(menu_, &QMenu::aboutToShow, this, &AddAppMenu::fill);
  load_installed_apps(this, [this](std::vector<InstalledApp> apps) { set_apps(std::move(apps)); });
}

void AddAppMenu::set_apps(std::vector<InstalledApp> apps) {
  apps_ = std::move(apps);
  emit appsChanged();
}

QMenu* AddAppMenu::menu_now() {
  fill();
  return menu_;
}

void AddAppMenu::fill() {
  menu_->clear();
  menu_->addSection("Installed");
  QSet<QString> seen;
  for (const InstalledApp& app : apps_) {
    if (excluded_(app.id) || seen.contains(app.id)) continue;
    seen.insert(app.id);
    QAction* a = menu_->addAction(icon_of(app), app.name);
    a->setToolTip(app.id);
    connect(a, &QAction::triggered, this, [this, id = app.id] { emit chosen(id); });
  }
  menu_->addSeparator();
  menu_->addAction("Choose an App…", this, &AddAppMenu::choose_file);
}

void AddAppMenu::choose_file() {
  const QStringList places = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
  const QString start = places.isEmpty() ? QString("/usr/share/applications") : places.last();
  const QString file = QFileDialog::getOpenFileName(window(), "Choose an App", start, "Applications (*.desktop)");
  if (file.isEmpty()) return;
  const QString id = QFileInfo(file).completeBaseName();
  if (!id.isEmpty() && !excluded_(id)) emit chosen(id);
}

}  // namespace mirvex::lib
