// A menu for long lists: a button showing the chosen name that opens a pop-up with a "Search…"
// field, which filters the options by name, over the list of options, the chosen one checked.
// Enter or a click picks the highlighted option; Esc closes the pop-up.
#pragma once

#include <QIcon>
#include <QPushButton>
#include <QStringList>
#include <vector>

class QFrame;
class QLineEdit;
class QListWidget;

namespace mirvex::lib {

class SearchMenu : public QPushButton {
  Q_OBJECT
 public:
  struct Option {
    QString name;
    QIcon icon;
  };

  SearchMenu(const QString& title, QWidget* parent = nullptr);

  void set_options(std::vector<Option> options);
  void set_chosen(int index);  // -1: none
  int chosen() const { return chosen_; }

  // The pop-up (created on first use), for keyboard tests and the shots.
  QFrame* popup();
  QLineEdit* search_field();
  QListWidget* list();
  void open_popup();

 signals:
  void picked(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void filter(const QString& text);
  void pick_current();

  std::vector<Option> options_;
  int chosen_ = -1;
  QFrame* popup_ = nullptr;
  QLineEdit* search_ = nullptr;
  QListWidget* list_ = nullptr;
};

}  // namespace mirvex::lib
