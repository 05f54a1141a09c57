#include "ui/general_pane.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <filesystem>

#include "model/settings_file.h"
#include "ui/pane_section.h"
#include "ui/switch_button.h"
#include "ui/utf8.h"

namespace mirvex::lib {

namespace {

struct Permission {
  const char* title;
  const char* caption;
};

constexpr Permission PERMISSIONS[] = {
    {"Accessibility", "Needed for the shortcuts and to switch windows."},
    {"Screen Recording", "Needed for thumbnails and window previews."},
    {"Full Disk Access", "Optional, for Chrome profile pictures. Without it, profiles show their initial."},
};

// X11 asks no permission for any of them: each shows as allowed.
QWidget* allowed_label(QStyle* style, const QString& what) {
  auto* w = new QWidget;
  auto* line = new QHBoxLayout(w);
  line->setContentsMargins(0, 0, 0, 0);
  auto* sign = new QLabel(w);
  const int icon = style->pixelMetric(QStyle::PM_SmallIconSize);
  sign->setPixmap(style->standardIcon(QStyle::SP_DialogApplyButton).pixmap(icon, icon));
  line->addWidget(sign);
  line->addWidget(new QLabel("Allowed", w));
  w->setAccessibleName(what + ": allowed");
  return w;
}

}  // namespace

GeneralPane::GeneralPane(Store& store, QWidget* parent) : SettingsPane(Pane::General, store, parent) {
  PaneSection* start = add_section({}, {"Open at login", "Menu bar icon", "Setup guide", "Onboarding"});
  login_ = new SwitchButton("Open at login");
  login_->setEnabled(false);
  QWidget* login_row = start->add_control("Open at login", login_, " ");
  login_caption_ = login_row->findChild<QLabel*>("caption");
  login_caption_->hide();
  connect(login_, &QAbstractButton::clicked, this, &GeneralPane::loginChanged);
  add_switch(start, "Menu bar icon", "menubarIcon",
             "Without it, open mirvex again from Applications to get back here.");
  auto* guide = new QPushButton("Show…");
  guide->setAccessibleName("Show the setup guide");
  start->add_control("Setup guide", guide);
  connect(guide, &QPushButton::clicked, this, &GeneralPane::showOnboarding);

  PaneSection* update = add_section("Software update", {"Updates", "Software update", "Check for updates", "Version"});
  auto* version = new QLabel("mirvex " MIRVEX_VERSION);
  version->setTextInteractionFlags(Qt::TextSelectableByMouse);
  update->add_row(version);
  version->setContentsMargins(12, 8, 12, 8);
  auto_check_ = new SwitchButton("Check for updates automatically");
  update->add_control("Check for updates automatically", auto_check_);
  connect(auto_check_, &QAbstractButton::clicked, this, &GeneralPane::autoCheckChanged);
  check_now_ = new QPushButton("Check Now");
  update->add_control({}, check_now_)->layout()->setAlignment(check_now_, Qt::AlignRight);
  connect(check_now_, &QPushButton::clicked, this, &GeneralPane::checkNow);
  set_updater(false, false);

  PaneSection* permissions = add_section("Permissions", {"Accessibility", "Screen Recording", "Full Disk Access"});
  for (const Permission& p : PERMISSIONS) permissions->add_control(p.title, allowed_label(style(), p.title), p.caption);

  PaneSection* file =
      add_section("Settings file", {"Settings file", "Import", "Export", "Import from AltTab", "Reset all settings"});
  auto* buttons = new QWidget;
  auto* line = new QHBoxLayout(buttons);
  auto* import_button = new QPushButton("Import…", buttons);
  auto* export_button = new QPushButton("Export…", buttons);
  message_sign_ = new QLabel(buttons);
  message_sign_->hide();
  message_ = new QLabel(buttons);
  message_->setWordWrap(true);
  line->addWidget(import_button);
  line->addWidget(export_button);
  line->addSpacing(6);
  line->addWidget(message_sign_);
  line->addWidget(message_, 1);
  file->add_row(buttons);
  connect(import_button, &QPushButton::clicked, this, [this] {
    const QString chosen =
        QFileDialog::getOpenFileName(window(), "Import Settings", QDir::homePath(), "Settings (*.plist)");
    if (!chosen.isEmpty()) import_from(chosen);
  });
  connect(export_button, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getSaveFileName(window(), "Export Settings", QDir::home().filePath(EXPORT_NAME),
                                                        "Settings (*.plist)");
    if (!chosen.isEmpty()) export_to(chosen);
  });
  auto* reset = new QPushButton("Reset…");
  reset->setAccessibleName("Reset all settings");
  file->add_control("Reset all settings", reset);
  connect(reset, &QPushButton::clicked, this, &GeneralPane::confirm_reset);
}

void GeneralPane::set_login(bool on, bool requires_approval) {
  login_->setEnabled(true);
  login_->setChecked(on);
  login_caption_->setText("Allow mirvex in System Settings › General › Login Items.");
  login_caption_->setVisible(requires_approval);
}

void GeneralPane::set_updater(bool available, bool auto_check) {
  auto_check_->setEnabled(available);
  auto_check_->setChecked(available && auto_check);
  check_now_->setEnabled(available);
}

QString GeneralPane::file_message() const { return message_->text(); }

void GeneralPane::show_message(bool ok, const std::string& text) {
  const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
  const QIcon sign = style()->standardIcon(ok ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning);
  message_sign_->setPixmap(sign.pixmap(icon, icon));
  message_sign_->setVisible(!text.empty());
  message_->setText(qs(text));
}

void GeneralPane::import_from(const QString& file) {
  const FileMessage m = import_settings(store_, std::filesystem::path(file.toStdString()));
  show_message(m.ok, m.text);
}

void GeneralPane::export_to(const QString& file) {
  const FileMessage m = export_settings(store_, std::filesystem::path(file.toStdString()));
  show_message(m.ok, m.text);
}

void GeneralPane::confirm_reset() {
  QMessageBox box(window());
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle("Reset every setting?");
  box.setText("Reset every setting?");
  box.setInformativeText("Shortcuts, the look and exceptions go back to their defaults. Permissions stay as they are.");
  QPushButton* reset_all = box.addButton("Reset All", QMessageBox::DestructiveRole);
  box.addButton(QMessageBox::Cancel);
  box.exec();
  if (box.clickedButton() == reset_all) reset_settings(store_);
}

}  // namespace mirvex::lib
