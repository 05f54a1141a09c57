#include "ui/edit_bar.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <array>

#include "model/pane_values.h"
#include "model/permissions.h"
#include "model/store.h"
#include "ui/debug.h"
#include "ui/look_popovers.h"
#include "ui/permission_helper.h"
#include "ui/region_view.h"
#include "ui/screen_recording_prompt.h"
#include "ui/shortcut_windows.h"
#include "ui/switch_button.h"
#include "ui/utf8.h"

namespace mirvex::lib {

namespace {

constexpr int SLIDER_WIDTH = 110;
constexpr int DIVIDER = 20;
constexpr int ICON_STEP = 8, ICON_MIN = 40, ICON_MAX = 200;
constexpr std::array<int, 4> AUTO_ICON_SIZES{56, 72, 100, 72};  // by the shared `size` code
constexpr int APP_ICONS = 1, THUMBNAILS = 2;

// A shortcut's name in the bar: its keys ("⌘Tab").
QString keys_text(const plist::Dict& entry) {
  return qs(shortcut_keys(field_value<int64_t>(entry, "hold", 0), field_value<int64_t>(entry, "key", 0)));
}

// One segment of a segmented picker: the chosen one filled with the highlight colour, which
// reads in light and dark alike (a pressed-looking button barely does in a dark palette).
class Segment : public QToolButton {
 public:
  explicit Segment(const QString& text) {
    setText(text);
    setCheckable(true);
    setAccessibleName(text);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (!isChecked()) return QToolButton::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Highlight));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setPen(palette().color(QPalette::HighlightedText));
    p.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
      p.setPen(QPen(palette().color(QPalette::HighlightedText), 1, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
    }
  }
};

void segment(const QString& text, QButtonGroup* group, int id, QHBoxLayout* row) {
  auto* b = new Segment(text);
  group->addButton(b, id);
  row->addWidget(b);
}

QFrame* divider() {
  auto* d = new QFrame;
  d->setFixedWidth(DIVIDER);
  d->setFrameShape(QFrame::NoFrame);
  return d;
}

}  // namespace

EditBar::EditBar(std::optional<int> slot, std::function<void(std::optional<int>)> pick, std::function<void()> done)
    : slot_(slot), pick_(std::move(pick)) {
  setObjectName("mirvex-edit-bar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(6);
  Store& store = Store::shared();

  shortcut_ = new QComboBox;
  shortcut_->setAccessibleName("Shortcut");
  shortcut_->setToolTip("The shortcut whose look this edits");
  row->addWidget(shortcut_);
  connect(shortcut_, &QComboBox::activated, this, [this](int index) {
    const int picked = shortcut_->itemData(index).toInt();
    if (pick_) pick_(picked < 0 ? std::nullopt : std::optional<int>(picked));
  });
  row->addWidget(divider());

  styles_ = new QButtonGroup(this);
  segment("List", styles_, 0, row);
  segment("App icons", styles_, 1, row);
  segment("Thumbnails", styles_, 2, row);
  connect(styles_, &QButtonGroup::idClicked, this, [this](int id) { set_own("style", id); });
  warning_ = new QToolButton;
  warning_->setIcon(QWidget::style()->standardIcon(QStyle::SP_MessageBoxWarning));
  warning_->setAutoRaise(true);
  warning_->setToolTip("Thumbnails need Screen Recording. Allow it…");
  warning_->setAccessibleName("Allow Screen Recording");
  row->addWidget(warning_);
  connect(warning_, &QToolButton::clicked, this, [] { ask_for_screen_recording(); });
  row->addWidget(divider());

  auto_ = new SwitchButton("Auto");
  auto_->setToolTip("Size the items on their own: by how many there are, or as large as fits a size you dragged");
  auto* auto_label = new QLabel("Auto");
  auto_label->setBuddy(auto_);
  row->addWidget(auto_label);
  row->addWidget(auto_);
  connect(auto_, &QAbstractButton::clicked, this, [this](bool on) {
    set_own("size", on ? 3 : 1);
    if (on && style() == APP_ICONS) Store::shared().integer("appIconsIconSize").set(0);
  });

  size_ = new QSlider(Qt::Horizontal);
  size_->setFixedWidth(SLIDER_WIDTH);
  size_->setRange(50, 200);
  size_->setSingleStep(5);
  size_->setPageStep(5);
  size_->setToolTip("Item size");
  size_->setAccessibleName("Size");
  row->addWidget(size_);
  connect(size_, &QSlider::valueChanged, this, [this](int v) {
    Store::shared().number(std::string(style_prefix(slot_)) + "SizePct", 5).set(v);
    if (own("size") == 3) set_own("size", 1);
  });

  icons_ = new QWidget;
  auto* icons = new QHBoxLayout(icons_);
  icons->setContentsMargins(0, 0, 0, 0);
  auto* smaller = new QToolButton;
  smaller->setText("−");
  smaller->setToolTip("Smaller icons");
  auto* larger = new QToolButton;
  larger->setText("+");
  larger->setToolTip("Larger icons");
  icon_size_ = new QLabel;
  icons->addWidget(smaller);
  icons->addWidget(icon_size_);
  icons->addWidget(larger);
  auto step = [this](int by) {
    const int shown = icon_size_->property("points").toInt();
    Store::shared().integer("appIconsIconSize").set(std::clamp(shown + by, ICON_MIN, ICON_MAX));
  };
  connect(smaller, &QToolButton::clicked, this, [step] { step(-ICON_STEP); });
  connect(larger, &QToolButton::clicked, this, [step] { step(ICON_STEP); });
  auto* rows_symbol = new QLabel("Rows");
  rows_symbol->setToolTip("Rows");
  icons->addWidget(rows_symbol);
  rows_ = new QSlider(Qt::Horizontal);
  rows_->setFixedWidth(SLIDER_WIDTH);
  rows_->setRange(0, 6);
  rows_->setAccessibleName("Rows");
  icons->addWidget(rows_);
  rows_label_ = new QLabel;
  rows_label_->setFixedWidth(30);
  rows_label_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  icons->addWidget(rows_label_);
  connect(rows_, &QSlider::valueChanged, this, [](int v) { Store::shared().integer("appIconsRows").set(v); });
  row->addWidget(icons_);
  windows_ = new PopoverButton("Windows", {}, [this] {
    auto* menus = new ShortcutWindows(Store::shared(), size_t(slot_.value_or(0)));
    return PopoverButton::Content{menus, [menus] { menus->refresh(); }};
  });
  row->addWidget(windows_);
  row->addWidget(divider());

  themes_ = new QButtonGroup(this);
  segment("Light", themes_, 0, row);
  segment("Dark", themes_, 1, row);
  segment("System", themes_, 2, row);
  connect(themes_, &QButtonGroup::idClicked, this, [](int id) { Store::shared().integer("theme").set(id); });
  row->addWidget(divider());

  // The look's pop-ups, built for the edited look each time one opens.
  const auto pane = [](auto* content) { return PopoverButton::Content{content, [content] { content->refresh(); }}; };
  popovers_ = {
      new PopoverButton("Panel", "Opacity, tint, corner, size limits and animation",
                        [this, pane] { return pane(new PanelPopover(Store::shared(), slot_)); }),
      new PopoverButton("Content", "Titles, app names and badges",
                        [this, pane] { return pane(new ContentPopover(Store::shared(), slot_)); }),
      new PopoverButton("Preview", "The selected window's preview",
                        [this, pane] { return pane(new PreviewPopover(Store::shared(), slot_)); }),
  };
  for (PopoverButton* b : popovers_) row->addWidget(b);
  popovers_.push_back(windows_);
  row->addWidget(divider());

  presets_ = new QToolButton;
  presets_->setText("Presets");
  presets_->setToolTip("Presets");
  presets_->setAccessibleName("Presets");
  presets_->setPopupMode(QToolButton::InstantPopup);
  presets_->setMenu(new QMenu(presets_));
  row->addWidget(presets_);

  auto* finish = new QPushButton("Done");
  finish->setDefault(true);
  finish->setAutoDefault(true);
  row->addWidget(finish);
  connect(finish, &QPushButton::clicked, this, [done = std::move(done)] {
    if (done) done();
  });

  observer_ = store.observe([this] { refresh(); });
  refresh();
  // The debug channel's "popover:" names a pop-up of the bar.
  connect(&debug::Hub::shared(), &debug::Hub::popover, this, [this](const QString& name) {
    PopoverButton* asked = popover(name);
    if (!asked) return;
    for (PopoverButton* b : popovers_) b->close();
    asked->open();
  });
}

void EditBar::hideEvent(QHideEvent* e) {
  for (PopoverButton* b : popovers_) b->close();
  QWidget::hideEvent(e);
}

PopoverButton* EditBar::popover(const QString& name) const {
  for (PopoverButton* b : popovers_)
    if (b->isVisibleTo(this) && b->text().compare(name, Qt::CaseInsensitive) == 0) return b;
  return nullptr;
}

EditBar::~EditBar() { Store::shared().unobserve(observer_); }

int64_t EditBar::own(const std::string& key) const {
  Store& store = Store::shared();
  if (slot_) {
    const int64_t v = store.field<int64_t>("shortcuts", size_t(*slot_), key, -1).get();
    if (v >= 0) return v;
  }
  return store.integer(key).get();
}

void EditBar::set_own(const std::string& key, int64_t value) {
  Store& store = Store::shared();
  if (slot_) store.field<int64_t>("shortcuts", size_t(*slot_), key, -1).set(value);
  else store.integer(key).set(value);
}

int EditBar::style() const { return int(std::clamp<int64_t>(own("style"), 0, 2)); }

void EditBar::set_slot(std::optional<int> slot) {
  for (PopoverButton* b : popovers_) b->close();  // they edit the look that was picked before
  slot_ = slot;
  refresh();
}

void EditBar::match_system_switcher() {
  Store& store = Store::shared();
  set_own("style", APP_ICONS);
  for (auto [key, value] : {std::pair{"appIconsIconSize", 124},
                            {"appIconsRows", 1},
                            {"showTitles", 1},
                            {"appIconsMaxWidthPct", 100},
                            {"tint", 0},
                            {"opacityPct", 100},
                            {"statusIcons", 0},
                            {"spaceLabels", 0}})
    store.integer(key).set(value);
  store.flag("dockBadges").set(true);
  const size_t slot = size_t(slot_.value_or(0));
  for (auto [name, value] : {std::pair{"apps", 3}, {"minimized", 0}, {"hidden", 0}, {"windowless", 0}})
    store.field<int64_t>("shortcuts", slot, name, 0).set(value);
}

void EditBar::refresh() {
  Store& store = Store::shared();
  const QSignalBlocker b1(shortcut_), b2(size_), b3(rows_);
  shortcut_->clear();
  shortcut_->addItem("All shortcuts", -1);
  const std::vector<plist::Dict> shortcuts = store.list("shortcuts");
  for (size_t i = 0; i < shortcuts.size(); ++i) {
    QString name = keys_text(shortcuts[i]);
    if (!field_value<bool>(shortcuts[i], "enabled", false)) name += " (off)";
    shortcut_->addItem(name, int(i));
  }
  shortcut_->setCurrentIndex(slot_ && size_t(*slot_) < shortcuts.size() ? *slot_ + 1 : 0);

  const int st = style();
  if (QAbstractButton* b = styles_->button(st)) b->setChecked(true);
  warning_->setVisible(st == THUMBNAILS && !PermissionHelper::shared().granted(permission::SCREEN));
  const bool slotted = slot_ && size_t(*slot_) < shortcuts.size();
  windows_->setVisible(slotted);
  if (slotted)
    windows_->setToolTip("Which windows " + keys_text(shortcuts[size_t(*slot_)]) + " lists, and in what order");
  const int64_t icon_points = store.integer("appIconsIconSize").get();
  auto_->setChecked(own("size") == 3 && (st != APP_ICONS || icon_points < ICON_MIN));
  size_->setVisible(st != APP_ICONS);
  icons_->setVisible(st == APP_ICONS);
  size_->setValue(int(store.integer(std::string(style_prefix(slot_)) + "SizePct").get()));
  const int shown = icon_points >= ICON_MIN
                        ? int(icon_points)
                        : AUTO_ICON_SIZES[size_t(std::clamp<int64_t>(store.integer("size").get(), 0, 3))];
  icon_size_->setProperty("points", shown);
  icon_size_->setText(QString("%1 pt").arg(shown));
  const int rows = int(store.integer("appIconsRows").get());
  rows_->setValue(rows);
  rows_label_->setText(rows < 1 ? QString("Any") : QString::number(rows));
  if (QAbstractButton* b = themes_->button(int(std::clamp<int64_t>(store.integer("theme").get(), 0, 2))))
    b->setChecked(true);

  QMenu* menu = presets_->menu();
  menu->clear();
  menu->addAction("Match the macOS App Switcher", this, [this] { match_system_switcher(); });
  if (slot_) {
    menu->addAction("Use the Shared Style and Size", this, [this] {
      set_own("style", -1);
      set_own("size", -1);
    });
  }
  adjustSize();
}

}  // namespace mirvex::lib
