// A one-letter field (40 points wide, centred, "None" when empty) bound to a text preference:
// each edit keeps only the last character typed, lower-cased. A clash text shows a warning
// sign beside it, with the text as its tool tip.
#pragma once

#include <QWidget>

#include "model/store.h"

class QLabel;
class QLineEdit;

namespace mirvex::lib {

class LetterField : public QWidget {
  Q_OBJECT
 public:
  LetterField(const QString& title, Binding<std::string> text, QWidget* parent = nullptr);

  QLineEdit* edit() const { return edit_; }
  void set_clash(const QString& clash);
  QString clash() const;
  void refresh();

 signals:
  void edited();  // after a stored change

 private:
  Binding<std::string> text_;
  QLineEdit* edit_;
  QLabel* warning_;
};

}  // namespace mirvex::lib
