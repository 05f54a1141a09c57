// One excepted app: its icon and name, the summary of its settings, and an options button
// ("Options for <name>") opening a pop-up with the "In the switcher" and "Pass shortcuts to the
// app" menus and the "Remove App" and "Done" buttons.
#pragma once

#include <QIcon>
#include <QWidget>

#include "model/store.h"

class QFrame;
class QLabel;
class QToolButton;

namespace mirvex::lib {

class MenuRow;

inline constexpr int EXCEPTION_POPUP_WIDTH = 440, EXCEPTION_POPUP_HEIGHT = 196;

class ExceptionRow : public QWidget {
  Q_OBJECT
 public:
  // Entry `index` of the `exceptions` list; `name` and `icon` describe the app (a null icon:
  // not installed).
  ExceptionRow(Store& store, size_t index, const QString& bundle_id, const QString& name, const QIcon& icon,
               QWidget* parent = nullptr);

  const QString& bundle_id() const { return bundle_id_; }
  QString summary() const;
  QToolButton* options_button() const { return options_; }
  QFrame* popup();  // created on first use
  MenuRow* hide_menu();
  MenuRow* ignore_menu();
  void open_popup();
  void refresh();

 signals:
  void remove(const QString& bundle_id);

 private:
  Store& store_;
  size_t index_;
  QString bundle_id_, name_;
  QLabel* summary_;
  QToolButton* options_;
  QFrame* popup_ = nullptr;
  MenuRow* hide_ = nullptr;
  MenuRow* ignore_ = nullptr;
};

}  // namespace mirvex::lib
