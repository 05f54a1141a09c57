#include "ui/exception_row.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/choices.h"
#include "model/pane_values.h"
#include "ui/menu_row.h"
#include "ui/pane_section.h"
#include "ui/utf8.h"

namespace mirvex::lib {

namespace {
constexpr int ICON = 24;
}

ExceptionRow::ExceptionRow(Store& store, size_t index, const QString& bundle_id, const QString& name, const QIcon& icon,
                           QWidget* parent)
    : QWidget(parent), store_(store), index_(index), bundle_id_(bundle_id), name_(name) {
  auto* line = new QHBoxLayout(this);
  line->setSpacing(10);
  auto* picture = new QLabel(this);
  // An app that is not installed shows the generic executable's icon, dimmed.
  const QIcon shown = icon.isNull() ? style()->standardIcon(QStyle::SP_FileIcon) : icon;
  picture->setPixmap(shown.pixmap(ICON, ICON, icon.isNull() ? QIcon::Disabled : QIcon::Normal));
  picture->setFixedSize(ICON, ICON);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* title = new QLabel(name, this);
  title->setToolTip(bundle_id);
  summary_ = secondary_label({}, this);
  texts->addWidget(title);
  texts->addWidget(summary_);
  options_ = new QToolButton(this);
  options_->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
  options_->setAutoRaise(true);
  options_->setAccessibleName("Options for " + name);
  options_->setToolTip("Options for " + name);
  options_->setFocusPolicy(Qt::StrongFocus);
  line->addWidget(picture);
  line->addLayout(texts, 1);
  line->addWidget(options_);
  connect(options_, &QToolButton::clicked, this, &ExceptionRow::open_popup);
  refresh();
}

QString ExceptionRow::summary() const { return summary_->text(); }

QFrame* ExceptionRow::popup() {
  if (popup_) return popup_;
  popup_ = new QFrame(this, Qt::Popup);
  popup_->setFrameShape(QFrame::StyledPanel);
  popup_->setAccessibleName("Options for " + name_);
  popup_->resize(EXCEPTION_POPUP_WIDTH, EXCEPTION_POPUP_HEIGHT);
  auto* column = new QVBoxLayout(popup_);
  column->setContentsMargins(16, 14, 16, 14);
  auto* heading = new QLabel(name_, popup_);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  column->addWidget(heading);
  auto* form = new QFormLayout;
  hide_ =
      new MenuRow("In the switcher", store_.field<int64_t>("exceptions", index_, "hide", 0), EXCEPTION_HIDE, popup_);
  ignore_ = new MenuRow("Pass shortcuts to the app", store_.field<int64_t>("exceptions", index_, "ignore", 0),
                        EXCEPTION_IGNORE, popup_);
  form->addRow("In the switcher", hide_);
  form->addRow("Pass shortcuts to the app", ignore_);
  column->addLayout(form);
  column->addStretch(1);
  auto* buttons = new QHBoxLayout;
  auto* remove_button = new QPushButton("Remove App", popup_);
  remove_button->setAccessibleName("Remove " + name_);
  auto* done = new QPushButton("Done", popup_);
  done->setDefault(true);
  buttons->addWidget(remove_button);
  buttons->addStretch(1);
  buttons->addWidget(done);
  column->addLayout(buttons);
  connect(hide_, &QComboBox::activated, this, &ExceptionRow::refresh);
  connect(ignore_, &QComboBox::activated, this, &ExceptionRow::refresh);
  connect(done, &QPushButton::clicked, popup_, &QWidget::hide);
  connect(remove_button, &QPushButton::clicked, this, [this] {
    popup_->hide();
    emit remove(bundle_id_);
  });
  return popup_;
}

MenuRow* ExceptionRow::hide_menu() { return popup(), hide_; }
MenuRow* ExceptionRow::ignore_menu() { return popup(), ignore_; }

void ExceptionRow::open_popup() {
  popup();
  refresh();
  popup_->move(options_->mapToGlobal(QPoint(options_->width() - EXCEPTION_POPUP_WIDTH, options_->height())));
  popup_->show();
  hide_->setFocus(Qt::PopupFocusReason);
}

void ExceptionRow::refresh() {
  const int64_t hide = store_.field<int64_t>("exceptions", index_, "hide", 0).get();
  const int64_t ignore = store_.field<int64_t>("exceptions", index_, "ignore", 0).get();
  summary_->setText(qs(exception_summary(hide, ignore)));
  if (hide_) hide_->refresh();
  if (ignore_) ignore_->refresh();
}

}  // namespace mirvex::lib
