// The Focused Window pane: the focus outline (on/off, colour, width, glow, fade) and single
// focus.
#pragma once

#include "ui/settings_pane.h"

namespace mirvex::lib {

class FocusPane : public SettingsPane {
  Q_OBJECT
 public:
  FocusPane(Store& store, QWidget* parent);
};

}  // namespace mirvex::lib
