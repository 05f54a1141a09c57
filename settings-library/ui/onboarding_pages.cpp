#include "ui/onboarding_pages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>

#include "core/prefs.h"
#include "core/settings.h"
#include "model/permissions.h"
#include "model/store.h"
#include "ui/alttab_import_dialog.h"
#include "ui/permission_helper.h"
#include "ui/raycast_import_dialog.h"
#include "ui/switcher_preview.h"

namespace mirvex::lib {

namespace {

using onboarding::Step;

QString q(const std::string& s) { return QString::fromStdString(s); }

// The settings as stored, read without writing anything back.
Settings stored(Store& store) {
  return prefs::from_domain(store.defaults().persistent_domain().value_or(plist::Dict{}));
}

QString letter(const CharKey& key) { return key ? QString::fromUcs4(&*key, 1).toUpper() : QString("–"); }

QFont sized(QWidget* w, int px, QFont::Weight weight = QFont::Normal) {
  QFont f = w->font();
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

QLabel* text(const QString& s, int px, QWidget* parent, QFont::Weight weight = QFont::Normal, bool secondary = false) {
  auto* l = new QLabel(s, parent);
  l->setFont(sized(l, px, weight));
  l->setWordWrap(true);
  if (secondary) l->setForegroundRole(QPalette::PlaceholderText);
  return l;
}

// A rounded tile of colour with a symbol drawn on it.
class RowIcon : public QWidget {
 public:
  RowIcon(QString symbol, QColor color, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)), color_(color) {
    setFixedSize(30, 30);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7, 7);
    p.fillPath(path, color_);
    p.setPen(Qt::white);
    p.setFont(sized(this, 16, QFont::DemiBold));
    p.drawText(rect(), Qt::AlignCenter, symbol_);
  }

 private:
  QString symbol_;
  QColor color_;
};

QLabel* pill(const QString& s, QWidget* parent) {
  auto* l = new QLabel(s, parent);
  l->setObjectName("pill");
  l->setFont(sized(l, 10, QFont::DemiBold));
  l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return l;
}

// A key cap: a symbol over its name, drawn pressed while `down`.
class KeyCap : public QWidget {
 public:
  KeyCap(QString symbol, QString name, int width, QWidget* parent)
      : QWidget(parent), symbol_(std::move(symbol)), name_(std::move(name)) {
    setFixedSize(width, name_.isEmpty() ? 26 : 72);
  }
  void set_down(bool down) {
    if (down == down_) return;
    down_ = down;
    update();
  }
  bool down() const { return down_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, down_ ? 3 : 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, 7, 7);
    QColor fill = down_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base);
    p.fillPath(path, fill);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.25);
    p.setPen(QPen(edge, 1));
    p.drawPath(path);
    p.setPen(down_ ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText));
    if (name_.isEmpty()) {
      p.setFont(sized(this, 13, QFont::DemiBold));
      p.drawText(r, Qt::AlignCenter, symbol_);
      return;
    }
    p.setFont(sized(this, 24));
    p.drawText(r.adjusted(10, 6, -10, -r.height() / 2), Qt::AlignLeft | Qt::AlignTop, symbol_);
    p.setFont(sized(this, 11));
    p.drawText(r.adjusted(10, 0, -10, -8), Qt::AlignLeft | Qt::AlignBottom, name_);
  }

 private:
  QString symbol_, name_;
  bool down_ = false;
};

// A hairline between rows, indented `indent` points from the left.
QWidget* divider(QWidget* parent, int indent) {
  auto* holder = new QWidget(parent);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(indent, 0, 0, 0);
  auto* line = new QFrame(holder);
  line->setObjectName("divider");
  line->setFixedHeight(1);
  row->addWidget(line);
  return holder;
}

// A rounded panel in the base colour with a faint edge; `selected` draws the edge in the
// accent colour.
class Card : public QFrame {
 public:
  explicit Card(QWidget* parent, double radius = 12) : QFrame(parent), radius_(radius) {}
  void set_selected(bool on) {
    selected_ = on;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = selected_ ? 2 : 1;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), radius_, radius_);
    p.fillPath(path, palette().color(QPalette::Base));
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.2f);
    p.setPen(QPen(selected_ ? palette().color(QPalette::Highlight) : edge, w));
    p.drawPath(path);
  }

 private:
  double radius_;
  bool selected_ = false;
};

QFrame* card(QWidget* parent) { return new Card(parent); }

// The common frame of a page: title, subtitle, then its content.
struct StepLayout {
  QWidget* page;
  QLabel* subtitle;
  QVBoxLayout* stage;
};

StepLayout step_layout(const QString& title, const QString& subtitle, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(64, 56, 64, 8);
  column->setSpacing(8);
  auto* t = text(title, 28, page, QFont::Bold);
  t->setAlignment(Qt::AlignHCenter);
  auto* s = text(subtitle, 14, page, QFont::Normal, true);
  s->setAlignment(Qt::AlignHCenter);
  s->setObjectName("subtitle");
  for (QLabel* label : {t, s}) label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  column->addWidget(t);
  column->addWidget(s);
  column->addSpacing(20);
  auto* stage = new QVBoxLayout;
  stage->setSpacing(10);
  column->addLayout(stage, 1);
  return {page, s, stage};
}

// --- Access ----------------------------------------------------------------------------------

struct PermissionRowSpec {
  const char* symbol;
  QColor color;
  const char* title;
  const char* need;
  const char* before;
  const char* after;
  std::string_view pane;
};

class PermissionRow : public QWidget {
 public:
  PermissionRow(const PermissionRowSpec& spec, QWidget* parent) : QWidget(parent), spec_(spec) {
    setMinimumHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->addWidget(new RowIcon(spec.symbol, spec.color, this));
    auto* words = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    head->addWidget(text(spec.title, 13, this, QFont::DemiBold));
    head->addWidget(pill(spec.need, this));
    head->addStretch(1);
    words->addLayout(head);
    detail_ = text(spec.before, 12, this, QFont::Normal, true);
    words->addWidget(detail_);
    row->addLayout(words, 1);
    button_ = new QPushButton("Allow…", this);
    button_->setObjectName(QString("allow-") + spec.title);
    allowed_ = text("✓ Allowed", 12, this, QFont::DemiBold);
    allowed_->setStyleSheet("color: #34C759");
    row->addWidget(button_);
    row->addWidget(allowed_);
    connect(button_, &QPushButton::clicked, this, [this] {
      asked_ = true;
      PermissionHelper::shared().open(spec_.pane);
      refresh();
    });
    refresh();
  }
  void refresh() {
    const bool granted = PermissionHelper::shared().granted(spec_.pane);
    detail_->setText(asked_ ? spec_.after : spec_.before);
    button_->setText(asked_ ? "Open Settings…" : "Allow…");
    button_->setVisible(!granted);
    button_->setEnabled(!granted);
    allowed_->setVisible(granted);
  }

 private:
  PermissionRowSpec spec_;
  QLabel* detail_;
  QPushButton* button_;
  QLabel* allowed_;
  bool asked_ = false;
};

QWidget* access_page(PageHooks& h, QWidget* parent) {
  StepLayout l = step_layout(
      "Give mirvex access",
      "macOS asks you to approve these in System Settings. Nothing on your screen is stored or sent anywhere.", parent);
  QFrame* box = card(l.page);
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 4, 0, 4);
  const PermissionRowSpec specs[] = {
      {"♿", QColor(0x00, 0x7A, 0xFF), "Accessibility", "Required", "To list your windows and switch to them.",
       "Drag mirvex into the list, then turn it on.", permission::ACCESSIBILITY},
      {"◉", QColor(0xFF, 0x3B, 0x30), "Screen Recording", "Optional", "To show window thumbnails and previews.",
       "Drag mirvex into the list and turn it on; macOS reopens mirvex right back here.", permission::SCREEN},
      {"▤", QColor(0x58, 0x56, 0xD6), "Full Disk Access", "Optional", "To show Chrome profile pictures on its icon.",
       "Drag mirvex into the list, then turn it on.", permission::FULL_DISK},
  };
  std::vector<PermissionRow*> permission_rows;
  for (const PermissionRowSpec& spec : specs) {
    if (!permission_rows.empty()) rows->addWidget(divider(box, 54));
    permission_rows.push_back(new PermissionRow(spec, box));
    rows->addWidget(permission_rows.back());
  }
  l.stage->addWidget(box);

  QFrame* login = card(l.page);
  auto* row = new QHBoxLayout(login);
  row->setContentsMargins(12, 6, 12, 6);
  row->addWidget(new RowIcon("↻", QColor(0x8E, 0x8E, 0x93), login));
  auto* words = new QVBoxLayout;
  words->addWidget(text("Open at login", 13, login, QFont::DemiBold));
  words->addWidget(text("So your shortcut works after a restart.", 12, login, QFont::Normal, true));
  row->addLayout(words, 1);
  auto* toggle = new QCheckBox(login);
  toggle->setObjectName("open-at-login");
  Binding<bool> chosen = h.store.flag("onboardingLogin");
  toggle->setChecked(chosen.get());
  QObject::connect(toggle, &QCheckBox::toggled, login, [chosen](bool on) { chosen.set(on); });
  row->addWidget(toggle);
  login->setMinimumHeight(56);
  l.stage->addWidget(login);
  l.stage->addStretch(1);

  auto* poll = new QTimer(l.page);
  QObject::connect(poll, &QTimer::timeout, l.page, [permission_rows] {
    for (PermissionRow* r : permission_rows) r->refresh();
  });
  poll->start(1000);
  return l.page;
}

// --- Imports ---------------------------------------------------------------------------------

struct ImportRow {
  QWidget* row;
  QLabel* detail;
  QPushButton* action;
  QLabel* done;
};

ImportRow import_row(const QString& title, const QString& symbol, QColor color, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setMinimumHeight(56);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(12, 6, 12, 6);
  row->addWidget(new RowIcon(symbol, color, w));
  auto* words = new QVBoxLayout;
  words->addWidget(text(title, 13, w, QFont::DemiBold));
  auto* detail = text("", 12, w, QFont::Normal, true);
  words->addWidget(detail);
  row->addLayout(words, 1);
  auto* action = new QPushButton(w);
  action->setObjectName("import-" + title);
  auto* done = text("✓ Imported", 12, w, QFont::DemiBold);
  done->setStyleSheet("color: #34C759");
  done->hide();
  row->addWidget(action);
  row->addWidget(done);
  return {w, detail, action, done};
}

QWidget* imports_page(PageHooks& h, QWidget* parent) {
  // Nothing detected (a picture of the page): both sources are offered by file.
  const bool both = !h.alttab && !h.raycast;
  StepLayout l =
      step_layout("Bring your settings", q(onboarding::imports_subtitle(h.alttab || both, h.raycast || both)), parent);
  QFrame* box = card(l.page);
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 4, 0, 4);

  const std::optional<std::filesystem::path> domain = AltTabImport::domain_file();
  const std::optional<mirvex::AltTabImport::Plan> plan = domain ? AltTabImport::read(*domain) : std::nullopt;
  ImportRow alttab = import_row("AltTab", "⇥", QColor(0x34, 0xAA, 0xDC), box);
  alttab.detail->setText(plan ? AltTabImport::summary(*plan)
                              : "Shortcuts, look and filters, from AltTab’s preferences file.");
  alttab.action->setText(plan ? "Import" : "Choose File…");
  rows->addWidget(alttab.row);
  if (plan) {
    for (const mirvex::AltTabImport::PlanLine& line : plan->lines) {
      auto* w = new QWidget(box);
      auto* r = new QHBoxLayout(w);
      r->setContentsMargins(54, 0, 12, 0);
      for (const std::string& k : line.keys) r->addWidget(new KeyCap(q(k), {}, 44, w));
      r->addWidget(text(q(line.what), 12, w));
      r->addStretch(1);
      rows->addWidget(w);
    }
  }
  Store* store = &h.store;
  QObject::connect(alttab.action, &QPushButton::clicked, l.page, [&h, store, alttab, domain, page = l.page] {
    if (!AltTabImport::run(page, *store, AltTabImport::qt_dialogs(), domain)) return;
    alttab.detail->setText("Imported. Turn off Start at login in AltTab to keep it closed.");
    alttab.action->hide();
    alttab.done->show();
    h.imported = true;
    h.changed();
  });

  rows->addWidget(divider(box, 0));
  const std::optional<std::filesystem::path> exported =
      RaycastImport::latestExport(PermissionHelper::shared().granted(permission::FULL_DISK));
  ImportRow raycast = import_row("Raycast", "✦", QColor(0xFF, 0x63, 0x63), box);
  raycast.detail->setText(
      exported ? "App hotkeys, from “" + QFileInfo(QString::fromStdString(exported->string())).completeBaseName() +
                     "” in " + QString::fromStdString(exported->parent_path().filename().string()) + "."
               : "App hotkeys. Export them first in Raycast with Settings › Advanced › Export.");
  raycast.action->setText("Choose File…");
  rows->addWidget(raycast.row);
  QObject::connect(raycast.action, &QPushButton::clicked, l.page, [&h, raycast, exported, page = l.page] {
    RaycastImport::run(page, exported, [&h, raycast](int count) {
      raycast.detail->setText(QString("Imported %1 app hotkey%2. Turn them off in Raycast so only mirvex answers them.")
                                  .arg(count)
                                  .arg(count == 1 ? "" : "s"));
      raycast.action->hide();
      raycast.done->show();
      h.imported = true;
      h.changed();
    });
  });
  l.stage->addWidget(box);
  l.stage->addStretch(1);
  return l.page;
}

// --- Shortcut --------------------------------------------------------------------------------

class OptionCard : public Card {
 public:
  OptionCard(const QString& title, const QString& badge, const std::vector<std::pair<QStringList, QString>>& lines,
             std::function<void()> action, QWidget* parent)
      : Card(parent, 14), action_(std::move(action)) {
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    auto* head = new QHBoxLayout;
    QLabel* name = text(title, 15, this, QFont::DemiBold);
    name->setWordWrap(false);
    head->addWidget(name);
    if (!badge.isEmpty()) head->addWidget(pill(badge, this), 0, Qt::AlignVCenter);
    head->addStretch(1);
    check_ = text("✓", 16, this, QFont::Bold);
    check_->setStyleSheet("color: palette(highlight)");
    head->addWidget(check_);
    column->addLayout(head);
    column->addSpacing(8);
    for (const auto& [keys, what] : lines) {
      auto* r = new QHBoxLayout;
      for (const QString& k : keys) r->addWidget(new KeyCap(k, {}, 40, this));
      r->addWidget(text(what, 12, this));
      r->addStretch(1);
      column->addLayout(r);
    }
    column->addStretch(1);
  }
  void set_selected(bool on) {
    check_->setVisible(on);
    Card::set_selected(on);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) action_();
  }

 private:
  std::function<void()> action_;
  QLabel* check_;
};

QWidget* shortcut_page(PageHooks& h, QWidget* parent) {
  StepLayout l = step_layout(
      "Choose your shortcut",
      "Take over ⌘Tab, or keep the macOS switcher and use mirvex beside it. You can change this in Settings.", parent);
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  Store* store = &h.store;
  auto cards = std::make_shared<std::pair<OptionCard*, OptionCard*>>();
  auto refresh = [store, cards] {
    const bool replace = onboarding::replaces(*store);
    cards->first->set_selected(replace);
    cards->second->set_selected(!replace);
  };
  cards->first = new OptionCard(
      "Replace macOS switcher", "Recommended", {{{"⌘", "Tab"}, "Every window"}, {{"⌥", "Tab"}, "This app’s windows"}},
      [store, refresh] {
        onboarding::set_shortcuts(*store, true);
        refresh();
      },
      l.page);
  cards->second = new OptionCard(
      "Keep macOS switcher", {}, {{{"⌥", "Tab"}, "Every window"}, {{"⌥", "`"}, "This app’s windows"}},
      [store, refresh] {
        onboarding::set_shortcuts(*store, false);
        refresh();
      },
      l.page);
  cards->first->setObjectName("option-replace");
  cards->second->setObjectName("option-keep");
  refresh();
  row->addWidget(cards->first, 1);
  row->addWidget(cards->second, 1);
  l.stage->addLayout(row);
  l.stage->addStretch(1);
  return l.page;
}

// --- Look ------------------------------------------------------------------------------------

constexpr const char* LOOK_SUBTITLE = "A list fits the most windows. Icons and thumbnails are quicker to recognize.";

QWidget* look_page(PageHooks& h, QWidget* parent) {
  StepLayout l = step_layout("Pick a look", LOOK_SUBTITLE, parent);
  Binding<int64_t> style = h.store.integer("style");
  auto* picker = new QWidget(l.page);
  auto* segments = new QHBoxLayout(picker);
  segments->setSpacing(0);
  segments->setContentsMargins(0, 0, 0, 0);
  auto* group = new QButtonGroup(picker);
  int i = 0;
  for (const char* name : {"List", "App icons", "Thumbnails"}) {
    auto* b = new QPushButton(name, picker);
    b->setCheckable(true);
    b->setObjectName("segment");
    group->addButton(b, i++);
    segments->addWidget(b);
  }
  picker->setAccessibleName("Look");
  l.stage->addWidget(picker, 0, Qt::AlignHCenter);
  auto* stage = new QVBoxLayout;
  l.stage->addLayout(stage, 1);
  auto show = [l, style, group, stage, page = l.page] {
    const int64_t s = std::clamp<int64_t>(style.get(), 0, 2);
    group->button(static_cast<int>(s))->setChecked(true);
    const bool no_thumbnails = s == 2 && !PermissionHelper::shared().granted(permission::SCREEN);
    l.subtitle->setText(no_thumbnails ? "Thumbnails need Screen Recording; until then each window shows its app’s icon."
                                      : LOOK_SUBTITLE);
    while (QLayoutItem* item = stage->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    stage->addWidget(new SwitcherPreview(static_cast<int32_t>(s), QSize(640, 260), page), 1);
  };
  show();
  QObject::connect(group, &QButtonGroup::idClicked, l.page, [style, show](int id) {
    style.set(id);
    show();
  });
  auto* glass = new QHBoxLayout;
  glass->addStretch(1);
  QLabel* question = text("Not a fan of Liquid Glass?", 12, l.page, QFont::Normal, true);
  question->setWordWrap(false);
  glass->addWidget(question);
  auto* blur = new QCheckBox("Use blur instead", l.page);
  Binding<bool> liquid = h.store.flag("liquidGlass");
  blur->setChecked(!liquid.get());
  QObject::connect(blur, &QCheckBox::toggled, l.page, [liquid](bool on) { liquid.set(!on); });
  glass->addWidget(blur);
  glass->addStretch(1);
  l.stage->addLayout(glass);
  return l.page;
}

// --- Outline ---------------------------------------------------------------------------------

class MockWindow : public QWidget {
 public:
  MockWindow(QWidget* parent, std::function<void()> clicked) : QWidget(parent), clicked_(std::move(clicked)) {
    setFixedSize(240, 140);
    setCursor(Qt::PointingHandCursor);
  }
  void set(bool focused, std::optional<QColor> glow, double width) {
    focused_ = focused, glow_ = glow, width_ = width;
    update();
  }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override { clicked_(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(8, 8, -8, -8);
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    p.fillPath(path, palette().color(QPalette::Base));
    QPainterPath bar;
    bar.addRoundedRect(QRectF(r.left(), r.top(), r.width(), 24), 10, 10);
    p.fillPath(bar, palette().color(QPalette::AlternateBase));
    int x = static_cast<int>(r.left()) + 12;
    for (QColor c : {QColor(0xFF, 0x5F, 0x57), QColor(0xFE, 0xBC, 0x2E), QColor(0x28, 0xC8, 0x40)}) {
      p.setBrush(focused_ ? c : palette().color(QPalette::Mid));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(x, r.top() + 12), 5, 5);
      x += 16;
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(sized(this, 12, focused_ ? QFont::DemiBold : QFont::Normal));
    p.drawText(r.adjusted(0, 24, 0, 0), Qt::AlignCenter, focused_ ? "Focused window" : "Focus this window");
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.2);
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    if (focused_ && glow_) {
      p.setPen(QPen(*glow_, width_));
      p.drawRoundedRect(r.adjusted(-width_ / 2 - 1, -width_ / 2 - 1, width_ / 2 + 1, width_ / 2 + 1), 12, 12);
    }
  }

 private:
  std::function<void()> clicked_;
  bool focused_ = false;
  std::optional<QColor> glow_;
  double width_ = 4;
};

QWidget* outline_page(PageHooks& h, QWidget* parent) {
  StepLayout l = step_layout("See where you are",
                             "An outline around the focused window shows where your typing goes. It follows focus, "
                             "moves and resizes with the window, on every Space.",
                             parent);
  Store* store = &h.store;
  auto front = std::make_shared<int>(0);
  auto windows = std::make_shared<std::array<MockWindow*, 2>>();
  auto refresh = [store, front, windows, page = l.page] {
    const Settings set = stored(*store);
    const std::optional<Color> parsed = parse_color(set.borderColor);
    QColor color = page->palette().color(QPalette::Highlight);
    if (parsed) color = QColor::fromRgbF(float(parsed->r), float(parsed->g), float(parsed->b), float(parsed->a));
    const bool border = set.border;
    const double width = std::clamp(double(set.borderWidth), 2.0, 6.0);
    for (int i = 0; i < 2; ++i)
      (*windows)[i]->set(i == *front, border ? std::optional<QColor>(color) : std::nullopt, width);
  };
  auto* stage = new QWidget(l.page);
  stage->setFixedHeight(190);
  auto* row = new QHBoxLayout(stage);
  row->addStretch(1);
  for (int i = 0; i < 2; ++i) {
    (*windows)[i] = new MockWindow(stage, [front, refresh, i] {
      *front = i;
      refresh();
    });
    row->addWidget((*windows)[i]);
  }
  row->addStretch(1);
  l.stage->addWidget(stage);
  auto* toggle = new QCheckBox("Outline the focused window", l.page);
  toggle->setObjectName("outline-toggle");
  toggle->setChecked(stored(*store).border);
  QObject::connect(toggle, &QCheckBox::toggled, l.page, [store, refresh](bool on) {
    store->put("border", on);
    refresh();
  });
  l.stage->addWidget(toggle, 0, Qt::AlignHCenter);
  l.stage->addStretch(1);
  refresh();
  return l.page;
}

// --- Try -------------------------------------------------------------------------------------

constexpr auto TRY_POLL = std::chrono::milliseconds(100);

Qt::KeyboardModifier modifier_of(int64_t hold) {
  return hold == 0 ? Qt::MetaModifier : hold == 1 ? Qt::AltModifier : Qt::ControlModifier;
}

// The program's switcher panel is on screen.
bool switcher_visible() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "mirvex-panel" && w->isVisible()) return true;
  return false;
}

QWidget* try_page(PageHooks& h, QWidget* parent) {
  const int64_t hold = onboarding::hold(h.store);
  const QString symbol = onboarding::hold_symbol(hold);
  const QString before = "Hold " + symbol + " and press Tab. Press Tab again to move, let go to switch.";
  const QString after =
      "mirvex lives in the menu bar. While the switcher is open, these keys act on the selected window.";
  StepLayout l = step_layout(q(onboarding::title(Step::tryIt, h.tried)), h.tried ? after : before, parent);
  auto* title = l.page->findChildren<QLabel*>().front();
  auto* keys = new QHBoxLayout;
  keys->addStretch(1);
  auto* mod = new KeyCap(symbol, onboarding::hold_name(hold), 88, l.page);
  auto* tab = new KeyCap("⇥", "tab", 108, l.page);
  keys->addWidget(mod);
  keys->addWidget(tab);
  keys->addStretch(1);
  l.stage->addLayout(keys);
  l.stage->addSpacing(12);
  if (PermissionHelper::shared().granted(permission::ACCESSIBILITY)) {
    QFrame* box = card(l.page);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(16, 8, 16, 8);
    auto add = [&](const QString& what, QWidget* right) {
      auto* r = new QHBoxLayout;
      r->addWidget(text(what, 12, box));
      r->addStretch(1);
      r->addWidget(right);
      rows->addLayout(r);
    };
    add("Jump to an app", text("Type its name", 12, box, QFont::Normal, true));
    const Settings set = stored(h.store);
    add("Close the window", new KeyCap(letter(set.closeKey), {}, 30, box));
    add("Minimize it", new KeyCap(letter(set.minimizeKey), {}, 30, box));
    add("Quit the app", new KeyCap(letter(set.quitKey), {}, 30, box));
    box->setMaximumWidth(420);
    l.stage->addWidget(box, 0, Qt::AlignHCenter);
  } else {
    auto* warn = new QHBoxLayout;
    warn->addStretch(1);
    warn->addWidget(text("⚠ mirvex can’t open until Accessibility is on.", 13, l.page, QFont::DemiBold));
    auto* allow = new QPushButton("Allow…", l.page);
    QObject::connect(allow, &QPushButton::clicked, l.page,
                     [] { PermissionHelper::shared().open(permission::ACCESSIBILITY); });
    warn->addWidget(allow);
    warn->addStretch(1);
    l.stage->addLayout(warn);
  }
  l.stage->addStretch(1);

  const Qt::KeyboardModifier wanted = modifier_of(hold);
  auto* poll = new QTimer(l.page);
  QObject::connect(poll, &QTimer::timeout, l.page, [&h, mod, tab, wanted, title, sub = l.subtitle, after, poll] {
    // The keyboard's state as the display server has it: the switcher holds the keyboard while
    // it is open, so this window sees no key events of its own.
    const bool holding = QGuiApplication::queryKeyboardModifiers() & wanted;
    mod->set_down(holding || h.tried);
    if (h.tried || !holding || !switcher_visible()) return;
    h.tried = true;
    poll->stop();
    mod->set_down(true);
    tab->set_down(true);
    title->setText(q(onboarding::title(Step::tryIt, true)));
    sub->setText(after);
    h.changed();
    h.celebrate();
  });
  poll->start(TRY_POLL);
  return l.page;
}

QWidget* welcome_page(QWidget* parent) {
  StepLayout l = step_layout("Every window, one shortcut",
                             "mirvex switches between windows, not just apps, across every Space and screen.", parent);
  l.stage->addWidget(new SwitcherPreview(-1, QSize(520, 200), l.page), 1, Qt::AlignHCenter);
  return l.page;
}

}  // namespace

QWidget* make_page(Step step, PageHooks& hooks, QWidget* parent) {
  switch (step) {
    case Step::welcome: return welcome_page(parent);
    case Step::access: return access_page(hooks, parent);
    case Step::imports: return imports_page(hooks, parent);
    case Step::shortcut: return shortcut_page(hooks, parent);
    case Step::look: return look_page(hooks, parent);
    case Step::outline: return outline_page(hooks, parent);
    case Step::tryIt: return try_page(hooks, parent);
  }
  return new QWidget(parent);
}

}  // namespace mirvex::lib
