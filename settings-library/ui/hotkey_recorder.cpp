#include "ui/hotkey_recorder.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "model/hotkeys.h"
#include "ui/key_cap.h"
#include "ui/recorder_popover.h"

namespace mirvex::lib {

namespace {

// The "xmark" symbol, drawn.
QIcon xmark_icon(const QColor& colour) {
  QPixmap pm(QSize(24, 24));
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(7, 7), QPointF(17, 17));
  p.drawLine(QPointF(17, 7), QPointF(7, 17));
  return QIcon(pm);
}

}  // namespace

HotkeyRecorder::HotkeyRecorder(Store& store, std::string bundleID, std::string name, RecorderState::NameOf name_of,
                               QWidget* parent)
    : QWidget(parent),
      store_(store),
      bundleID_(std::move(bundleID)),
      name_(std::move(name)),
      name_of_(std::move(name_of)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 3, 4, 3);
  row->setSpacing(3);
  caps_ = new QHBoxLayout;
  caps_->setSpacing(3);
  row->addLayout(caps_);
  add_ = new QLabel("Add Hotkey", this);
  row->addWidget(add_);
  remove_ = new QToolButton(this);
  remove_->setAutoRaise(true);
  remove_->setIconSize(QSize(12, 12));
  remove_->setToolTip("Remove the hotkey");
  remove_->setAccessibleName(QString::fromStdString("Remove the hotkey for " + name_));
  connect(remove_, &QToolButton::clicked, this, [this] { Hotkeys::set(store_, bundleID_, std::nullopt); });
  row->addWidget(remove_);
  row->addStretch(1);
  observer_ = store_.observe([this] { refresh(); });
  refresh();
}

HotkeyRecorder::~HotkeyRecorder() {
  store_.unobserve(observer_);
  if (popover_) popover_->close();
}

void HotkeyRecorder::refresh() {
  const std::optional<plist::Dict> e = Hotkeys::entry(store_, bundleID_);
  const std::string label = e ? field_value<std::string>(*e, "label", "") : "";
  const bool has = !label.empty();
  set_caps(caps_, has ? Hotkeys::caps(label, Hotkeys::hyperMods(store_)) : std::vector<std::string>{},
           KeyCap::Size::small, has && !field_value<bool>(*e, "enabled", true) ? 0.4 : 1.0);
  add_->setVisible(!has);
  remove_->setVisible(has);
  remove_->setIcon(xmark_icon(palette().color(QPalette::PlaceholderText)));
  setToolTip(has ? "Record New Hotkey" : "");
  setAccessibleName(QString::fromStdString(has ? "Record a hotkey that opens " + name_ : "Add a hotkey for " + name_));
}

QStringList HotkeyRecorder::shown() const {
  QStringList out;
  for (int i = 0; i < caps_->count(); ++i)
    if (auto* cap = qobject_cast<KeyCap*>(caps_->itemAt(i)->widget())) out << cap->text();
  if (out.isEmpty()) out << add_->text();
  return out;
}

void HotkeyRecorder::record() {
  if (popover_) return;  // one popover per row
  popover_ = new RecorderPopover(store_, bundleID_, name_, name_of_, this);
  connect(popover_, &RecorderPopover::closed, this, [this] { update(); });
  connect(popover_, &QObject::destroyed, this, [this] { update(); });
  popover_->popup(this);
  update();
}

void HotkeyRecorder::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) record();
}

void HotkeyRecorder::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    record();
    return;
  }
  QWidget::keyPressEvent(e);
}

void HotkeyRecorder::paintEvent(QPaintEvent*) {
  const bool open = popover_ && popover_->isVisible();
  if (!open && !hasFocus()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor accent = palette().color(QPalette::Highlight);
  accent.setAlphaF(open ? 0.6 : 0.35);
  p.setPen(QPen(accent, 2));
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

}  // namespace mirvex::lib
