#include "ui/menu_row.h"

#include <QSignalBlocker>

#include "ui/utf8.h"

namespace mirvex::lib {

MenuRow::MenuRow(const QString& title, Binding<int64_t> selection, Choices choices, QWidget* parent)
    : QComboBox(parent), selection_(std::move(selection)), choices_(choices) {
  setAccessibleName(title);
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const Choice& c : choices_) addItem(qs(c.name), QVariant::fromValue<qlonglong>(c.id));
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < count()) selection_.set(itemData(index).toLongLong());
  });
  refresh();
}

void MenuRow::refresh() {
  const QSignalBlocker quiet(this);
  setCurrentIndex(findData(QVariant::fromValue<qlonglong>(selection_.get())));
}

}  // namespace mirvex::lib
