#include "ui/import_alerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace mirvex::lib {

void import_warning(QWidget* parent, const QString& message, const QString& informative) {
  QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, parent);
  box.setInformativeText(informative);
  box.exec();
}

bool import_confirmed(QWidget* parent, const QString& message, const QString& informative) {
  QMessageBox box(QMessageBox::Question, message, message, QMessageBox::NoButton, parent);
  box.setInformativeText(informative);
  QPushButton* import = box.addButton("Import", QMessageBox::AcceptRole);
  box.addButton("Cancel", QMessageBox::RejectRole);
  box.setDefaultButton(import);
  box.exec();
  return box.clickedButton() == import;
}

}  // namespace mirvex::lib
