#include "ui/search_menu.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace mirvex::lib {

namespace {

constexpr int POPUP_WIDTH = 280, POPUP_HEIGHT = 300;
constexpr int INDEX_ROLE = Qt::UserRole;

}  // namespace

SearchMenu::SearchMenu(const QString& title, QWidget* parent) : QPushButton(parent) {
  setAccessibleName(title);
  setText("None");
  setIcon(style()->standardIcon(QStyle::SP_TitleBarUnshadeButton));
  setLayoutDirection(Qt::RightToLeft);  // the chevron after the name
  connect(this, &QPushButton::clicked, this, &SearchMenu::open_popup);
}

void SearchMenu::set_options(std::vector<Option> options) {
  options_ = std::move(options);
  set_chosen(chosen_ < static_cast<int>(options_.size()) ? chosen_ : -1);
  if (list_) filter(search_->text());
}

void SearchMenu::set_chosen(int index) {
  chosen_ = index >= 0 && index < static_cast<int>(options_.size()) ? index : -1;
  setText(chosen_ >= 0 ? options_[static_cast<size_t>(chosen_)].name : QString("None"));
  setAccessibleDescription(text());
}

QFrame* SearchMenu::popup() {
  if (popup_) return popup_;
  popup_ = new QFrame(this, Qt::Popup);
  popup_->setFrameShape(QFrame::StyledPanel);
  popup_->resize(POPUP_WIDTH, POPUP_HEIGHT);
  auto* column = new QVBoxLayout(popup_);
  column->setContentsMargins(8, 8, 8, 8);
  search_ = new QLineEdit(popup_);
  search_->setPlaceholderText("Search…");
  search_->setAccessibleName("Search");
  search_->setClearButtonEnabled(true);
  list_ = new QListWidget(popup_);
  list_->setAccessibleName(accessibleName());
  list_->setMouseTracking(true);  // hover highlights the row under the pointer
  column->addWidget(search_);
  column->addWidget(list_, 1);
  connect(search_, &QLineEdit::textChanged, this, &SearchMenu::filter);
  connect(search_, &QLineEdit::returnPressed, this, &SearchMenu::pick_current);
  connect(list_, &QListWidget::itemActivated, this, &SearchMenu::pick_current);
  connect(list_, &QListWidget::itemClicked, this, &SearchMenu::pick_current);
  connect(list_, &QListWidget::itemEntered, list_, [this](QListWidgetItem* item) { list_->setCurrentItem(item); });
  // Up and Down in the field move through the list, so typing and choosing need no Tab.
  search_->installEventFilter(this);
  filter({});
  return popup_;
}

QLineEdit* SearchMenu::search_field() { return popup(), search_; }
QListWidget* SearchMenu::list() { return popup(), list_; }

void SearchMenu::open_popup() {
  popup();
  search_->clear();
  filter({});
  popup_->move(mapToGlobal(QPoint(0, height())));
  popup_->show();
  search_->setFocus(Qt::PopupFocusReason);
}

bool SearchMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
      QKeyEvent copy(QEvent::KeyPress, key, press->modifiers());
      QCoreApplication::sendEvent(list_, &copy);
      return true;
    }
  }
  return QPushButton::eventFilter(watched, event);
}

void SearchMenu::filter(const QString& text) {
  list_->clear();
  const QString needle = text.trimmed();
  for (size_t i = 0; i < options_.size(); ++i) {
    const Option& o = options_[i];
    if (!needle.isEmpty() && !o.name.contains(needle, Qt::CaseInsensitive)) continue;
    auto* item = new QListWidgetItem(o.icon, o.name, list_);
    item->setData(INDEX_ROLE, static_cast<int>(i));
    if (static_cast<int>(i) == chosen_) {
      item->setCheckState(Qt::Checked);
      list_->setCurrentItem(item);
    }
  }
  if (!list_->currentItem() && list_->count() > 0) list_->setCurrentRow(0);
}

void SearchMenu::pick_current() {
  const QListWidgetItem* item = list_->currentItem();
  if (!item) return;
  const int index = item->data(INDEX_ROLE).toInt();
  popup_->hide();
  set_chosen(index);
  emit picked(index);
}

}  // namespace mirvex::lib
