// Which windows a switcher shortcut lists and in what order: the menus of one entry of
// `shortcuts` (show, Spaces, screens, order, minimized, hidden, full-screen, windowless), each
// bound to the entry's field. The Switcher pane and the look editor's bar show it in a pop-up.
#pragma once

#include <QWidget>
#include <vector>

#include "model/store.h"

namespace mirvex::lib {

class MenuRow;

class ShortcutWindows : public QWidget {
  Q_OBJECT
 public:
  ShortcutWindows(Store& store, size_t index, QWidget* parent = nullptr);

  // The menus show the stored values again.
  void refresh();
  const std::vector<MenuRow*>& menus() const { return menus_; }

 private:
  std::vector<MenuRow*> menus_;
};

}  // namespace mirvex::lib
