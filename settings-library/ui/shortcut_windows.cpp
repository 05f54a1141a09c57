#include "ui/shortcut_windows.h"

#include <QFormLayout>

#include "model/choices.h"
#include "ui/menu_row.h"
#include "ui/utf8.h"

namespace mirvex::lib {

ShortcutWindows::ShortcutWindows(Store& store, size_t index, QWidget* parent) : QWidget(parent) {
  const QString number = QString::number(index + 1);
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  for (const ShortcutMenu& m : SHORTCUT_MENUS) {
    auto* menu = new MenuRow(qs(m.title) + ", shortcut " + number, store.field<int64_t>("shortcuts", index, m.field, 0),
                             m.choices, this);
    form->addRow(qs(m.title), menu);
    menus_.push_back(menu);
  }
}

void ShortcutWindows::refresh() {
  for (MenuRow* m : menus_) m->refresh();
}

}  // namespace mirvex::lib
