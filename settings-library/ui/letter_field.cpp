#include "ui/letter_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>

#include "model/pane_values.h"
#include "ui/utf8.h"

namespace mirvex::lib {

LetterField::LetterField(const QString& title, Binding<std::string> text, QWidget* parent)
    : QWidget(parent), text_(std::move(text)) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  warning_ = new QLabel(this);
  const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
  warning_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(icon, icon));
  warning_->hide();
  edit_ = new QLineEdit(this);
  edit_->setFixedWidth(40);
  edit_->setAlignment(Qt::AlignCenter);
  edit_->setPlaceholderText("None");
  edit_->setAccessibleName(title);
  setFocusProxy(edit_);
  line->addWidget(warning_);
  line->addWidget(edit_);
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    const std::string kept = last_letter(utf8(typed));
    {
      const QSignalBlocker quiet(edit_);
      edit_->setText(qs(kept));
    }
    text_.set(kept);
    emit edited();
  });
  refresh();
}

void LetterField::set_clash(const QString& clash) {
  warning_->setVisible(!clash.isEmpty());
  warning_->setToolTip(clash);
  edit_->setAccessibleDescription(clash);
}

QString LetterField::clash() const { return warning_->toolTip(); }

void LetterField::refresh() {
  const QString stored = qs(text_.get());
  if (edit_->text() == stored) return;  // keeps the cursor where it is
  const QSignalBlocker quiet(edit_);
  edit_->setText(stored);
}

}  // namespace mirvex::lib
