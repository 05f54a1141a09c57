// A pop-up menu of named choices bound to an integer preference: picking a name stores its id.
// A stored id that no choice has shows no selection.
#pragma once

#include <QComboBox>

#include "model/choices.h"
#include "model/store.h"

namespace mirvex::lib {

class MenuRow : public QComboBox {
  Q_OBJECT
 public:
  MenuRow(const QString& title, Binding<int64_t> selection, Choices choices, QWidget* parent = nullptr);

  void refresh();

 private:
  Binding<int64_t> selection_;
  Choices choices_;
};

}  // namespace mirvex::lib
