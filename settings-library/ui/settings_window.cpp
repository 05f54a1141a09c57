#include "ui/settings_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include "model/store.h"
#include "ui/app_shortcuts_pane.h"
#include "ui/pane_icon.h"

namespace mirvex::lib {

namespace {

const PaneInfo& info(Pane pane) { return PANES[static_cast<size_t>(pane)]; }

}  // namespace

SettingsWindow::SettingsWindow(Pane start) : pane_(start) {
  setWindowTitle("mirvex Settings");
  setMinimumSize(WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT);
  resize(WINDOW_WIDTH, WINDOW_HEIGHT);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setChildrenCollapsible(false);

  sidebar_ = new QListWidget(split);
  sidebar_->setMinimumWidth(SIDEBAR_MIN);
  sidebar_->setMaximumWidth(SIDEBAR_MAX);
  sidebar_->setIconSize(QSize(20, 20));
  sidebar_->setSpacing(2);
  sidebar_->setFrameShape(QFrame::NoFrame);
  sidebar_->setBackgroundRole(QPalette::Window);
  for (const PaneInfo& p : PANES)
    new QListWidgetItem(pane_icon(p), QString::fromUtf8(p.title.data(), p.title.size()), sidebar_);

  auto* detail = new QWidget(split);
  detail->setAutoFillBackground(true);
  detail->setBackgroundRole(QPalette::Base);
  auto* column = new QVBoxLayout(detail);
  column->setContentsMargins(24, 18, 24, 18);
  title_ = new QLabel(detail);
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  title_->setFont(big);
  column->addWidget(title_);
  column->addStretch(1);

  split->addWidget(sidebar_);
  split->addWidget(detail);
  split->setStretchFactor(1, 1);
  split->setSizes({SIDEBAR_IDEAL, WINDOW_WIDTH - SIDEBAR_IDEAL});
  setCentralWidget(split);

  connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row < static_cast<int>(PANES.size())) select(PANES[static_cast<size_t>(row)].pane);
  });
  select(start);
}

void SettingsWindow::select(Pane pane) {
  pane_ = pane;
  const int row = static_cast<int>(pane);
  if (sidebar_->currentRow() != row) sidebar_->setCurrentRow(row);
  const std::string_view title = info(pane).title;
  title_->setText(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  if (pane == Pane::Apps && !apps_) {
    apps_ = new AppShortcutsPane(Store::shared());
    auto* column = static_cast<QVBoxLayout*>(title_->parentWidget()->layout());
    column->insertWidget(1, apps_, 1);
    column->setStretch(2, 0);  // the pane takes the height the empty form's spacer had
  }
  if (apps_) apps_->setVisible(pane == Pane::Apps);
}

void SettingsWindow::center() {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  QRect frame = frameGeometry();
  frame.moveCenter(s->availableGeometry().center());
  move(frame.topLeft());
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
  emit closing();
  event->accept();
}

}  // namespace mirvex::lib
