// The Controls pane: how the selection moves, and the keys that work while the switcher is
// open (typing, number keys, and one letter per window action, with their clashes).
#pragma once

#include <array>

#include "model/actions.h"
#include "ui/settings_pane.h"

namespace mirvex::lib {

class LetterField;

class ControlsPane : public SettingsPane {
  Q_OBJECT
 public:
  ControlsPane(Store& store, QWidget* parent);

 private:
  void update_texts();

  PaneSection* keys_;
  std::array<LetterField*, ACTIONS.size()> letters_{};
};

}  // namespace mirvex::lib
