#include "ui/settings_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/search.h"
#include "model/store.h"
#include "ui/app_shortcuts_pane.h"
#include "ui/appearance.h"
#include "ui/controller.h"
#include "ui/controls_pane.h"
#include "ui/desktop_appearance.h"
#include "ui/exceptions_pane.h"
#include "ui/focus_pane.h"
#include "ui/general_pane.h"
#include "ui/onboarding.h"
#include "ui/pane_icon.h"
#include "ui/pane_section.h"
#include "ui/settings_pane.h"
#include "ui/switcher_pane.h"
#include "ui/utf8.h"
#include "update/updater.h"

namespace mirvex::lib {

namespace {

const PaneInfo& info(Pane pane) { return PANES[static_cast<size_t>(pane)]; }

QWidget* make_pane(Pane pane, Store& store, QWidget* parent) {
  switch (pane) {
    case Pane::General: {
      auto* general = new GeneralPane(store, parent);
      // The setup guide starts the first-run flow over (an open one keeps its page).
      QObject::connect(general, &GeneralPane::showOnboarding, general, [] { Onboarding::show(false); });
      // The login item is the program's to register: it follows the stored choice (`login`).
      Binding<bool> login = store.flag("login");
      general->set_login(login.get(), false);
      QObject::connect(general, &GeneralPane::loginChanged, general, [login](bool on) { login.set(on); });
      // A development build starts no updater, so its controls stay disabled.
      if (const update::Updater* u = update::Updater::shared(); u && u->hasUpdater())
        general->set_updater(true, u->automatic());
      QObject::connect(general, &GeneralPane::checkNow, general, [] {
        if (update::Updater* u = update::Updater::shared()) u->checkNow();
      });
      QObject::connect(general, &GeneralPane::autoCheckChanged, general, [](bool on) {
        if (update::Updater* u = update::Updater::shared()) u->setAutomatic(on);
      });
      return general;
    }
    case Pane::Switcher: {
      auto* switcher = new SwitcherPane(store, parent);
      QObject::connect(switcher, &SwitcherPane::editLook, switcher, [](int slot) {
        if (Controller* c = Controller::shared()) c->edit_look(slot);
      });
      return switcher;
    }
    case Pane::Controls: return new ControlsPane(store, parent);
    case Pane::Focus: return new FocusPane(store, parent);
    case Pane::Exceptions: return new ExceptionsPane(store, parent);
    case Pane::Apps: return new AppShortcutsPane(store, parent);
  }
  return new QWidget(parent);
}

QToolButton* history_button(QStyle::StandardPixmap icon, const QString& name, QKeySequence key, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setAutoRaise(true);
  b->setToolTip(name);
  b->setAccessibleName(name);
  b->setShortcut(key);
  b->setFocusPolicy(Qt::StrongFocus);
  return b;
}

}  // namespace

SettingsWindow::SettingsWindow(Pane start) : SettingsWindow(start, Store::shared()) {}

SettingsWindow::SettingsWindow(Pane start, Store& store) : store_(store), pane_(start) {
  setWindowTitle("mirvex Settings");
  setMinimumSize(WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT);
  resize(WINDOW_WIDTH, WINDOW_HEIGHT);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setChildrenCollapsible(false);

  auto* side = new QWidget(split);
  side->setMinimumWidth(SIDEBAR_MIN);
  side->setMaximumWidth(SIDEBAR_MAX);
  auto* side_column = new QVBoxLayout(side);
  side_column->setContentsMargins(10, 12, 10, 10);
  side_column->setSpacing(8);
  search_ = new QLineEdit(side);
  search_->setObjectName("search");  // the Edit menu's Find focuses it
  search_->setPlaceholderText("Search");
  search_->setAccessibleName("Search settings");
  search_->setClearButtonEnabled(true);
  sidebar_ = new QListWidget(side);
  sidebar_->setAccessibleName("Panes");
  sidebar_->setIconSize(QSize(20, 20));
  sidebar_->setSpacing(2);
  sidebar_->setFrameShape(QFrame::NoFrame);
  sidebar_->setBackgroundRole(QPalette::Window);
  sidebar_->viewport()->setBackgroundRole(QPalette::Window);  // one surface with the search field
  for (const PaneInfo& p : PANES) new QListWidgetItem(pane_icon(p), qs(p.title), sidebar_);
  side_column->addWidget(search_);
  side_column->addWidget(sidebar_, 1);

  auto* detail = new QWidget(split);
  detail->setAutoFillBackground(true);
  detail->setBackgroundRole(QPalette::Base);
  auto* column = new QVBoxLayout(detail);
  column->setContentsMargins(0, 10, 0, 0);
  column->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(14, 0, 24, 0);
  back_button_ = history_button(QStyle::SP_ArrowBack, "Back", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), detail);
  forward_button_ =
      history_button(QStyle::SP_ArrowForward, "Forward", QKeySequence(Qt::CTRL | Qt::Key_BracketRight), detail);
  title_ = new QLabel(detail);
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  title_->setFont(big);
  header->addWidget(back_button_);
  header->addWidget(forward_button_);
  header->addSpacing(6);
  header->addWidget(title_, 1);
  column->addLayout(header);

  scroll_ = new QScrollArea(detail);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setBackgroundRole(QPalette::Base);
  blocks_column_ = new QVBoxLayout(content);
  blocks_column_->setContentsMargins(24, 8, 24, 24);
  blocks_column_->setSpacing(24);
  for (const PaneInfo& p : PANES) {
    Block& b = blocks_[static_cast<size_t>(p.pane)];
    b.box = new QWidget(content);
    auto* box_column = new QVBoxLayout(b.box);
    box_column->setContentsMargins(0, 0, 0, 0);
    box_column->setSpacing(10);
    b.heading = new QPushButton(pane_icon(p), qs(p.title), b.box);
    b.heading->setFlat(true);
    b.heading->setAccessibleName("Go to " + qs(p.title));
    b.heading->setStyleSheet("text-align: left; font-weight: bold;");
    b.heading->hide();
    b.pane = make_pane(p.pane, store_, b.box);
    box_column->addWidget(b.heading);
    box_column->addWidget(b.pane);
    blocks_column_->addWidget(b.box);
    connect(b.heading, &QPushButton::clicked, this, [this, pane = p.pane] {
      const std::vector<PaneSection*> in_pane = sections_of(pane);
      for (PaneSection* s : in_pane)
        if (s->isVisibleTo(scroll_->widget())) return reveal(s);
      search_->clear();
      select(pane);
    });
  }
  no_results_ = new QLabel(content);
  no_results_->setAlignment(Qt::AlignCenter);
  no_results_->setWordWrap(true);
  no_results_->setForegroundRole(QPalette::PlaceholderText);
  blocks_column_->addWidget(no_results_);
  blocks_column_->addStretch(1);
  scroll_->setWidget(content);
  scroll_->viewport()->setBackgroundRole(QPalette::Base);
  column->addWidget(scroll_, 1);

  split->addWidget(side);
  split->addWidget(detail);
  split->setStretchFactor(1, 1);
  split->setSizes({SIDEBAR_IDEAL, WINDOW_WIDTH - SIDEBAR_IDEAL});
  setCentralWidget(split);

  debounce_.setSingleShot(true);
  debounce_.setInterval(SEARCH_DELAY_MS);
  connect(&debounce_, &QTimer::timeout, this, [this] { apply(pending_); });
  connect(search_, &QLineEdit::textChanged, this, &SettingsWindow::query_changed);
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    if (debounce_.isActive()) {  // Enter right after typing goes by the text typed
      debounce_.stop();
      apply(pending_);
    }
    const std::vector<PaneSection*> hits = found();
    if (!hits.empty()) reveal(hits.front());
  });
  connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row < 0 || row >= static_cast<int>(PANES.size())) return;
    // Choosing a pane ends a search: the choice is where the user wants to go.
    if (!applied_.empty() || !search_->text().isEmpty()) search_->clear();
    select(PANES[static_cast<size_t>(row)].pane);
  });
  connect(back_button_, &QToolButton::clicked, this, &SettingsWindow::back);
  connect(forward_button_, &QToolButton::clicked, this, &SettingsWindow::forward);
  observer_ = store_.observe([this] {
    for (const Block& b : blocks_)
      if (auto* pane = qobject_cast<SettingsPane*>(b.pane)) pane->refresh();
    if (!applied_.empty()) layout_detail();  // rebuilt sections follow the search
  });

  desktop_ = new DesktopAppearance(this);
  show_appearance(desktop_->dark() ? dark_appearance() : light_appearance());
  connect(desktop_, &DesktopAppearance::changed, this, [this](bool dark) {
    if (!forced_) show_appearance(dark ? dark_appearance() : light_appearance());
  });

  setTabOrder(search_, sidebar_);
  setTabOrder(sidebar_, back_button_);
  setTabOrder(back_button_, forward_button_);

  sidebar_->setCurrentRow(static_cast<int>(start));
  layout_detail();
  update_history_buttons();
}

SettingsWindow::~SettingsWindow() { store_.unobserve(observer_); }

void SettingsWindow::force_appearance(const Appearance& appearance) {
  forced_ = true;
  show_appearance(appearance);
}

void SettingsWindow::show_appearance(const Appearance& appearance) {
  dark_ = appearance.name == "dark";
  // The pop-ups are windows of their own: they take the palette through WA_WindowPropagation.
  setPalette(appearance.palette);
}

void SettingsWindow::set_pane_widget(Pane pane, QWidget* widget) {
  Block& b = blocks_[static_cast<size_t>(pane)];
  b.box->layout()->replaceWidget(b.pane, widget);
  delete b.pane;
  b.pane = widget;
  layout_detail();
}

void SettingsWindow::select(Pane pane) {
  const int row = static_cast<int>(pane);
  if (sidebar_->currentRow() != row) {
    sidebar_->setCurrentRow(row);  // comes back here through currentRowChanged
    return;
  }
  if (pane != pane_) {
    const Pane from = pane_;
    pane_ = pane;
    history_.moved(from);
  }
  layout_detail();
  update_history_buttons();
}

void SettingsWindow::back() {
  if (const std::optional<Pane> to = history_.back(pane_)) select(*to);
  update_history_buttons();
}

void SettingsWindow::forward() {
  if (const std::optional<Pane> to = history_.forward(pane_)) select(*to);
  update_history_buttons();
}

void SettingsWindow::update_history_buttons() {
  back_button_->setEnabled(history_.can_back());
  forward_button_->setEnabled(history_.can_forward());
}

void SettingsWindow::query_changed(const QString& text) {
  const SearchStep step = search_step(utf8(text), applied_);
  if (step.wait) {
    pending_ = step.text;
    debounce_.start();  // a newer change restarts the wait: only the final text applies
    return;
  }
  debounce_.stop();
  apply(step.text);
}

void SettingsWindow::apply(const std::string& text) {
  if (text == applied_) return;
  applied_ = text;
  layout_detail();
  emit searchApplied(qs(applied_));
}

std::vector<PaneSection*> SettingsWindow::sections_of(Pane pane) const {
  const QWidget* w = blocks_[static_cast<size_t>(pane)].pane;
  if (!w) return {};
  const QList<PaneSection*> sections = w->findChildren<PaneSection*>();
  return {sections.begin(), sections.end()};
}

std::vector<PaneSection*> SettingsWindow::found() const {
  std::vector<PaneSection*> out;
  if (applied_.empty()) return out;
  for (const PaneInfo& p : PANES)
    for (PaneSection* s : sections_of(p.pane))
      if (s->matches(applied_)) out.push_back(s);
  return out;
}

void SettingsWindow::layout_detail() {
  const bool searching = !applied_.empty();
  bool any = false;
  for (const PaneInfo& p : PANES) {
    const Block& b = blocks_[static_cast<size_t>(p.pane)];
    bool pane_found = false;
    for (PaneSection* s : sections_of(p.pane)) {
      const bool shown = !searching || s->matches(applied_);
      s->setVisible(shown);
      pane_found = pane_found || shown;
    }
    any = any || pane_found;
    b.heading->setVisible(searching && pane_found);
    b.box->setVisible(searching ? pane_found : p.pane == pane_);
  }
  no_results_->setVisible(searching && !any);
  if (searching && !any)
    no_results_->setText("<b>No Results for “" + qs(applied_).toHtmlEscaped() +
                         "”</b><br>Check the spelling or try a new search.");
  title_->setText(searching ? QString("Search") : qs(info(pane_).title));
}

void SettingsWindow::reveal(PaneSection* section) {
  const Pane pane = section->pane();
  debounce_.stop();
  {
    const QSignalBlocker quiet(search_);
    search_->clear();
  }
  apply({});
  select(pane);
  layout_detail();
  // Scroll once the layout has placed the section.
  QTimer::singleShot(0, this, [this, section = QPointer<PaneSection>(section)] {
    if (!section) return;
    scroll_->ensureWidgetVisible(section, 0, 24);
    for (QWidget* w : section->findChildren<QWidget*>())
      if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(section) && w->isEnabled()) {
        w->setFocus(Qt::OtherFocusReason);
        break;
      }
  });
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
