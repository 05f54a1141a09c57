// The Exceptions pane: one row per excepted app (what the switcher shows of it, whether the
// shortcuts pass to it), and "Add App".
#pragma once

#include <QStringList>
#include <vector>

#include "ui/settings_pane.h"

class QLabel;

namespace mirvex::lib {

class AddAppMenu;
class ExceptionRow;

class ExceptionsPane : public SettingsPane {
  Q_OBJECT
 public:
  ExceptionsPane(Store& store, QWidget* parent);

  const std::vector<ExceptionRow*>& rows() const { return rows_; }
  AddAppMenu* add_menu() const { return add_; }
  // Appends an app with hide 0 and ignore 0, unless it is in the list already.
  void add(const QString& bundle_id);
  void remove(const QString& bundle_id);

 private:
  QStringList stored_ids() const;
  void rebuild();

  PaneSection* section_;
  QWidget* list_;
  QLabel* empty_;
  AddAppMenu* add_;
  std::vector<ExceptionRow*> rows_;
  QStringList shown_;
};

}  // namespace mirvex::lib
