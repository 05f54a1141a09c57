// A pane's sidebar icon: its symbol drawn white on a rounded square of the pane's colour.
#pragma once

#include <QIcon>

#include "model/panes.h"

namespace mirvex::lib {

QIcon pane_icon(const PaneInfo& pane);

}  // namespace mirvex::lib
