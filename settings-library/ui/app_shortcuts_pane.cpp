#include "ui/app_shortcuts_pane.h"

#include <QAction>
#include <QActionGroup>
#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/hotkeys.h"
#include "ui/hotkey_recorder.h"
#include "ui/hotkey_targets_loader.h"
#include "ui/pane_section.h"
#include "ui/switch_button.h"
#include "ui/recorder_popover.h"

namespace mirvex::lib {

namespace {

constexpr int ICON = 24, NAME_WIDTH = 150, SWITCH_COLUMN = 56, ROW_HEIGHT = 34;
const QColor SYMBOL_GREY(0x8E, 0x8E, 0x93);  // reads on the light and the dark background

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The desktop's symbolic icon standing in for each system command's symbol.
QString themed_symbol(std::string_view symbol) {
  static const std::pair<std::string_view, const char*> TABLE[] = {
      {"eject.fill", "media-eject-symbolic"},
      {"trash.fill", "user-trash-full-symbolic"},
      {"trash", "user-trash-symbolic"},
      {"eye.slash.fill", "view-conceal-symbolic"},
      {"lock.fill", "system-lock-screen-symbolic"},
      {"rectangle.portrait.and.arrow.right", "system-log-out-symbolic"},
      {"forward.fill", "media-skip-forward-symbolic"},
      {"playpause.fill", "media-playback-start-symbolic"},
      {"backward.fill", "media-skip-backward-symbolic"},
      {"xmark.square.fill", "window-close-symbolic"},
      {"xmark.square", "window-close-symbolic"},
      {"arrow.clockwise", "system-reboot-symbolic"},
      {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
      {"speaker.slash.fill", "audio-volume-muted-symbolic"},
      {"speaker.slash", "audio-volume-muted-symbolic"},
      {"speaker.wave.1.fill", "audio-volume-low-symbolic"},
      {"speaker.wave.2.fill", "audio-volume-medium-symbolic"},
      {"speaker.wave.3.fill", "audio-volume-high-symbolic"},
      {"menubar.dock.rectangle", "user-desktop-symbolic"},
      {"tv", "video-display-symbolic"},
      {"power", "system-shutdown-symbolic"},
      {"moon.fill", "weather-clear-night-symbolic"},
      {"display", "video-display-symbolic"},
      {"eye.fill", "view-reveal-symbolic"},
      {"eye", "view-reveal-symbolic"},
      {"squares.leading.rectangle", "view-grid-symbolic"},
      {"circle.lefthalf.filled", "display-brightness-symbolic"},
      {"speaker.minus.fill", "audio-volume-low-symbolic"},
      {"speaker.plus.fill", "audio-volume-high-symbolic"},
  };
  for (const auto& [sf, name] : TABLE)
    if (sf == symbol) return name;
  return {};
}

// A system command's tile: its symbol in white on its colour (the name's first letter where the
// icon theme has no such symbol).
QPixmap tile(const HotkeyTarget& t, qreal dpr) {
  QPixmap pm(QSize(ICON, ICON) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgb(t.colour));
  p.drawRoundedRect(QRectF(0, 0, ICON, ICON), 6, 6);
  const QIcon icon = QIcon::fromTheme(themed_symbol(t.icon));
  if (!icon.isNull()) {
    QPixmap glyph = icon.pixmap(QSize(16, 16), dpr);
    QPainter g(&glyph);
    g.setCompositionMode(QPainter::CompositionMode_SourceIn);
    g.fillRect(glyph.rect(), Qt::white);
    g.end();
    p.drawPixmap(QRectF(4, 4, 16, 16), glyph, glyph.rect());
  } else {
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, ICON, ICON), Qt::AlignCenter, q(t.name).left(1));
  }
  return pm;
}

QPixmap icon_of(const HotkeyTarget& t, qreal dpr) {
  if (t.kind == HotkeyTarget::Kind::system) return tile(t, dpr);
  QIcon icon;
  if (const InstalledApp* app = HotkeyTargetsLoader::shared().app(t.id)) icon = lib::icon_of(*app);
  if (icon.isNull()) icon = QIcon::fromTheme("application-x-executable");
  if (!icon.isNull()) return icon.pixmap(QSize(ICON, ICON), dpr);
  HotkeyTarget stand_in = t;
  stand_in.colour = 0x8E8E93;
  return tile(stand_in, dpr);
}

// The "magnifyingglass" symbol, drawn.
QIcon magnifier(const QColor& colour) {
  QPixmap pm(QSize(32, 32));
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(QPointF(13.5, 13.5), 7.5, 7.5);
  p.drawLine(QPointF(19, 19), QPointF(26, 26));
  return QIcon(pm);
}

// The "line.3.horizontal.decrease" symbol, drawn.
QIcon filter_symbol(const QColor& colour) {
  QPixmap pm(QSize(32, 32));
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5, 9), QPointF(27, 9));
  p.drawLine(QPointF(9, 16), QPointF(23, 16));
  p.drawLine(QPointF(13, 23), QPointF(19, 23));
  return QIcon(pm);
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

}  // namespace

struct AppShortcutsPane::Section {
  FilterCategory category;
  QWidget* box;
  QToolButton* header;
  QLabel* summary;
  QWidget* body;
  QVBoxLayout* body_rows;
  std::vector<std::pair<std::string, HotkeyRecorder*>> recorders;
  std::vector<std::pair<std::string, QAbstractButton*>> switches;
  std::vector<std::string> names;
};

AppShortcutsPane::AppShortcutsPane(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // The pane's toolbar: search and the filter menu.
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(0, 4, 0, 8);
  search_ = new QLineEdit(this);
  search_->setPlaceholderText("Search shortcuts");
  search_->setClearButtonEnabled(true);
  search_->setAccessibleName("Search shortcuts");
  search_->addAction(magnifier(SYMBOL_GREY), QLineEdit::LeadingPosition);
  for (QToolButton* clear : search_->findChildren<QToolButton*>()) clear->setToolTip("Clear the search");
  bar->addWidget(search_, 1);
  filter_ = new QToolButton(this);
  filter_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  filter_->setIcon(filter_symbol(SYMBOL_GREY));
  filter_->setToolTip("Filter and sort");
  filter_->setAccessibleName("Filter and sort");
  bar->addWidget(filter_);
  outer->addLayout(bar);
  auto* find = new QShortcut(QKeySequence::Find, this);  // ⌘F, Ctrl+F here
  connect(find, &QShortcut::activated, search_, [this] {
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
  });
  connect(search_, &QLineEdit::textChanged, this, [this] { relist(); });

  // The hyper key, then the list; sections of the window's search.
  auto* hyper = new PaneSection(Pane::Apps, {},
                                {"Hyper Key", "Caps Lock", "Hyperkey", "Include Shift", "Replace occurrences"}, this);
  build_hyper(hyper);
  outer->addWidget(hyper);
  outer->addSpacing(14);
  auto* list = new PaneSection(
      Pane::Apps, {},
      {"App Shortcuts", "Hotkey", "Open app", "Launch", "System", "System Settings", "Import from Raycast", "Raycast"},
      this);
  on_ = new SwitchButton("App shortcuts on", list);
  connect(on_, &QAbstractButton::toggled, this, [this](bool v) { store_.flag("appHotkeysOn").set(v); });
  list->add_control("App shortcuts on", on_)->setToolTip("Turn every hotkey on this page on or off, keeping them");
  auto* explanation = secondary_label(
      "An app’s hotkey opens it, or brings its window forward. Pressed again while the app is in front, it shows "
      "its windows to step through, or hides it if it has one.",
      list);
  explanation->setContentsMargins(12, 6, 12, 6);
  list->add_row(explanation);
  auto* headings_row = new QWidget(list);
  auto* headings = new QHBoxLayout(headings_row);
  headings->setContentsMargins(16 + ICON + 6, 6, 12, 0);
  auto* name_heading = heading("Name", headings_row);
  name_heading->setFixedWidth(NAME_WIDTH);
  headings->addWidget(name_heading);
  headings->addWidget(heading("Hotkey", headings_row), 1);
  list->add_row(headings_row);

  auto* body = new QWidget(list);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(12, 4, 12, 8);
  loading_ = secondary_label("Looking for apps…", body);
  column->addWidget(loading_);
  empty_ = secondary_label("", body);
  empty_->setAlignment(Qt::AlignCenter);
  column->addWidget(empty_);
  rows_ = new QWidget(body);
  rows_column_ = new QVBoxLayout(rows_);
  rows_column_->setContentsMargins(0, 0, 0, 0);
  rows_column_->setSpacing(8);
  column->addWidget(rows_);
  list->add_row(body);
  outer->addWidget(list);

  build_filter_menu();
  observer_ = store_.observe([this] {
    refresh_controls();
    relist();
  });
  HotkeyTargetsLoader& loader = HotkeyTargetsLoader::shared();
  connect(&loader, &HotkeyTargetsLoader::readied, this, [this] { relist(); });
  loader.load();
  refresh_controls();
  relist();
}

AppShortcutsPane::~AppShortcutsPane() {
  store_.unobserve(observer_);
  for (Section* s : sections_) delete s;  // their widgets go with the pane
}

void AppShortcutsPane::build_hyper(PaneSection* section) {
  hyper_key_ = new QComboBox(section);
  for (std::string_view k : HYPER_KEYS) hyper_key_->addItem(q(k));
  connect(hyper_key_, &QComboBox::activated, this, [this](int i) { store_.integer("hyperKey").set(i); });
  QWidget* row = section->add_control("Hyper Key", hyper_key_, " ");
  hyper_caption_ = row->findChild<QLabel*>("caption");
  hyper_shift_ = new SwitchButton("Include Shift (⇧)", section);
  connect(hyper_shift_, &QAbstractButton::toggled, this, [this](bool v) { store_.flag("hyperShift").set(v); });
  section->add_control("Include Shift (⇧)", hyper_shift_);
  hyper_mods_ = new QComboBox(section);
  for (std::string_view m : HYPER_MODS) hyper_mods_->addItem(m.empty() ? QString("None") : q(m));
  connect(hyper_mods_, &QComboBox::activated, this,
          [this](int i) { store_.text("hyperMods").set(std::string(HYPER_MODS[static_cast<size_t>(i)])); });
  section->add_control("Replace occurrences of these modifiers with ✦", hyper_mods_);
}

void AppShortcutsPane::build_filter_menu() {
  // Opened from the button's click rather than as its menu, so no arrow sits on the label.
  auto* menu = new QMenu(filter_);
  connect(filter_, &QToolButton::clicked, menu,
          [this, menu] { menu->popup(filter_->mapToGlobal(QPoint(0, filter_->height()))); });
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    const ShortcutView view = ShortcutView::read(store_);
    for (size_t i = 0; i < STATE_CHOICES.size(); ++i) {
      const auto state = static_cast<FilterState>(i);
      QAction* a = menu->addAction(q(STATE_CHOICES[i].title));
      a->setCheckable(true);
      a->setChecked(std::find(view.states.begin(), view.states.end(), state) != view.states.end());
      connect(a, &QAction::toggled, this, [this, state](bool on) {
        ShortcutView v = ShortcutView::read(store_);
        std::erase(v.states, state);
        if (on) v.states.push_back(state);
        set_view(v);
      });
    }
    menu->addSection("Categories");
    QAction* all = menu->addAction("All categories");
    all->setCheckable(true);
    all->setChecked(view.categories.empty());
    connect(all, &QAction::triggered, this, [this] {
      ShortcutView v = ShortcutView::read(store_);
      v.categories.clear();
      set_view(v);
    });
    for (size_t i = 0; i < CATEGORY_CHOICES.size(); ++i) {
      const auto category = static_cast<FilterCategory>(i);
      QAction* a = menu->addAction(q(CATEGORY_CHOICES[i].title));
      a->setCheckable(true);
      a->setChecked(std::find(view.categories.begin(), view.categories.end(), category) != view.categories.end());
      connect(a, &QAction::toggled, this, [this, category](bool on) {
        ShortcutView v = ShortcutView::read(store_);
        std::erase(v.categories, category);
        if (on) v.categories.push_back(category);
        set_view(v);
      });
    }
    menu->addSection("Sort Apps By");
    auto* group = new QActionGroup(menu);
    for (size_t i = 0; i < SORT_CHOICES.size(); ++i) {
      const auto sort = static_cast<ShortcutSort>(i);
      QAction* a = menu->addAction(q(SORT_CHOICES[i].title));
      a->setCheckable(true);
      a->setChecked(view.sort == sort);
      group->addAction(a);
      connect(a, &QAction::triggered, this, [this, sort] {
        ShortcutView v = ShortcutView::read(store_);
        v.sort = sort;
        set_view(v);
      });
    }
  });
}

void AppShortcutsPane::set_view(const ShortcutView& view) {
  view.write(store_);
  relist();
}

void AppShortcutsPane::refresh_controls() {
  const QSignalBlocker a(hyper_key_), b(hyper_shift_), c(hyper_mods_), d(on_);
  const int64_t key = store_.integer("hyperKey").get();
  hyper_key_->setCurrentIndex(key >= 0 && key < static_cast<int64_t>(HYPER_KEYS.size()) ? static_cast<int>(key) : 0);
  hyper_shift_->setChecked(store_.flag("hyperShift").get());
  hyper_caption_->setText(
      q("Select a physical key to remap to the " + Hotkeys::hyper(store_) + " modifier keys simultaneously."));
  hyper_mods_->setCurrentIndex(static_cast<int>(hyper_mods_index(store_.text("hyperMods").get())));
  on_->setChecked(store_.flag("appHotkeysOn").get());
  filter_->setText(q(filter_label(ShortcutView::read(store_))));
}

void AppShortcutsPane::relist() {
  const HotkeyTargetsLoader& loader = HotkeyTargetsLoader::shared();
  loading_->setVisible(!loader.ready());
  rows_->setVisible(loader.ready());
  if (!loader.ready()) return;
  const std::vector<plist::Dict> entries = store_.list(Hotkeys::LIST);
  const Listing listing =
      list_targets(loader.targets(), entries, search_->text().toStdString(), ShortcutView::read(store_));
  empty_->setText(q(listing.empty));
  empty_->setVisible(!listing.empty.empty());

  std::vector<std::vector<std::string>> ids;
  for (const ListedSection& s : listing.sections) {
    ids.emplace_back();
    ids.back().push_back(std::to_string(static_cast<int>(s.category)));
    for (const HotkeyTarget& t : s.rows) ids.back().push_back(t.id);
  }
  if (ids != listed_ids_) {
    // Rows made anew would end a recording in progress: that waits for the popover to close.
    for (const Section* s : sections_)
      for (const auto& [id, r] : s->recorders)
        if (r->popover()) {
          relist_when_closed_ = true;
          return;
        }
    for (Section* s : sections_) {
      s->box->hide();
      s->box->deleteLater();
      delete s;
    }
    sections_.clear();
    listed_ids_ = ids;
    for (const ListedSection& ls : listing.sections) {
      auto* s = new Section{ls.category, new QWidget(rows_), nullptr, nullptr, nullptr, nullptr, {}, {}, {}};
      auto* col = new QVBoxLayout(s->box);
      col->setContentsMargins(0, 0, 0, 0);
      col->setSpacing(2);
      auto* head = new QHBoxLayout;
      s->header = new QToolButton(s->box);
      s->header->setText(q(ls.title));
      s->header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      s->header->setAutoRaise(true);
      QFont f = s->header->font();
      f.setBold(true);
      s->header->setFont(f);
      head->addWidget(s->header);
      s->summary = secondary_label("", s->box);
      head->addWidget(s->summary);
      head->addStretch(1);
      col->addLayout(head);
      s->body = new QWidget(s->box);
      s->body_rows = new QVBoxLayout(s->body);
      s->body_rows->setContentsMargins(0, 0, 0, 0);
      s->body_rows->setSpacing(0);
      for (const HotkeyTarget& t : ls.rows) {
        auto* row = new QWidget(s->body);
        row->setFixedHeight(ROW_HEIGHT);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 0, 0, 0);
        h->setSpacing(6);
        auto* icon = new QLabel(row);
        icon->setFixedSize(ICON, ICON);
        icon->setPixmap(icon_of(t, devicePixelRatioF()));
        h->addWidget(icon);
        auto* name = new QLabel(row);
        name->setFixedWidth(NAME_WIDTH);
        name->setText(name->fontMetrics().elidedText(q(t.name), Qt::ElideRight, NAME_WIDTH));
        name->setToolTip(q(t.name));
        h->addWidget(name);
        auto* recorder = new HotkeyRecorder(
            store_, t.id, t.name, [](const std::string& id) { return HotkeyTargetsLoader::shared().name_of(id); }, row);
        connect(recorder, &HotkeyRecorder::popover_closed, this, [this] {
          if (relist_when_closed_) {
            relist_when_closed_ = false;
            relist();
          }
        });
        h->addWidget(recorder, 1);
        auto* on = new SwitchButton(q("Hotkey for " + t.name + " on"), row);
        on->setToolTip("Turn the hotkey on or off");
        on->setAccessibleName(q("Hotkey for " + t.name + " on"));
        on->setFixedWidth(SWITCH_COLUMN);
        connect(on, &QAbstractButton::toggled, this,
                [this, id = t.id](bool v) { Hotkeys::enabled(store_, id).set(v); });
        h->addWidget(on);
        s->body_rows->addWidget(row);
        s->recorders.emplace_back(t.id, recorder);
        s->switches.emplace_back(t.id, on);
        s->names.push_back(t.name);
      }
      col->addWidget(s->body);
      const FilterCategory category = ls.category;
      connect(s->header, &QToolButton::clicked, this,
              [this, category] { set_collapsed(category, !collapsed_[static_cast<size_t>(category)]); });
      rows_column_->addWidget(s->box);
      sections_.push_back(s);
    }
  }
  for (size_t i = 0; i < sections_.size(); ++i) {
    Section* s = sections_[i];
    const bool collapsed = collapsed_[static_cast<size_t>(s->category)];
    s->summary->setText(q(listing.sections[i].summary));
    s->summary->setVisible(collapsed);
    s->body->setVisible(!collapsed);
    s->header->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    for (const auto& [id, on] : s->switches) {
      const QSignalBlocker block(on);
      on->setEnabled(Hotkeys::entry(store_, id).has_value());
      on->setChecked(Hotkeys::enabled(store_, id).get());
    }
  }
}

void AppShortcutsPane::set_collapsed(FilterCategory category, bool collapsed) {
  collapsed_[static_cast<size_t>(category)] = collapsed;
  relist();
}

std::vector<AppShortcutsPane::Shown> AppShortcutsPane::shown() const {
  std::vector<Shown> out;
  if (!HotkeyTargetsLoader::shared().ready()) return out;
  for (const Section* s : sections_)
    out.push_back(Shown{s->header->text().toStdString(), s->summary->text().toStdString(), s->names,
                        collapsed_[static_cast<size_t>(s->category)]});
  return out;
}

QString AppShortcutsPane::empty_text() const { return empty_->isVisibleTo(this) ? empty_->text() : QString(); }

HotkeyRecorder* AppShortcutsPane::recorder(const std::string& id) const {
  for (const Section* s : sections_)
    for (const auto& [rid, r] : s->recorders)
      if (rid == id) return r;
  return nullptr;
}

}  // namespace mirvex::lib
