#include "ui/recorder_popover.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "core/keys.h"
#include "core/x11_keys.h"
#include "ui/grab_probe.h"
#include "ui/key_cap.h"

namespace mirvex::lib {

namespace {

uint64_t flags_of(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? keys::FLAG_SHIFT : 0) | (m & Qt::ControlModifier ? keys::FLAG_CONTROL : 0) |
         (m & Qt::AltModifier ? keys::FLAG_OPTION : 0) | (m & Qt::MetaModifier ? keys::FLAG_COMMAND : 0);
}

// The flag a modifier key changes (Super is ⌘ on X11), 0 for other keys.
uint64_t modifier_flag(int key) {
  switch (key) {
    case Qt::Key_Shift: return keys::FLAG_SHIFT;
    case Qt::Key_Control: return keys::FLAG_CONTROL;
    case Qt::Key_Alt: return keys::FLAG_OPTION;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return keys::FLAG_COMMAND;
    default: return 0;
  }
}

// A key's X keysym from Qt's key alone, for a platform that gives no keycode (off screen).
std::optional<uint32_t> keysym_of(const QKeyEvent& e) {
  switch (e.key()) {
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    default: break;
  }
  if (e.key() >= Qt::Key_F1 && e.key() <= Qt::Key_F19) return 0xffbe + (e.key() - Qt::Key_F1);
  if (e.key() >= 0x20 && e.key() <= 0xff) return QChar(e.key()).toLower().unicode();
  return std::nullopt;
}

QString html(const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); }

}  // namespace

RecorderPopover::RecorderPopover(Store& store, std::string bundleID, std::string name, RecorderState::NameOf name_of,
                                 QWidget* parent)
    : QWidget(parent, Qt::Popup),
      layout_(KeyboardLayout::current()),
      state_(store, std::move(bundleID), std::move(name), std::move(name_of),
             [this](uint32_t code, uint32_t mods) { return grabbed_elsewhere(layout_, code, mods); }) {
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedWidth(WIDTH);
  setAccessibleName(QString("Record a hotkey for %1").arg(QString::fromStdString(state_.name())));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 12);
  column->setSpacing(10);
  problem_ = new QLabel(this);
  problem_->setAlignment(Qt::AlignCenter);
  problem_->setTextFormat(Qt::RichText);
  column->addWidget(problem_);
  auto* caps_box = new QWidget(this);
  caps_box->setFixedHeight(36);
  auto* caps_row = new QHBoxLayout(caps_box);
  caps_row->setContentsMargins(0, 0, 0, 0);
  caps_row->addStretch(1);
  caps_ = new QHBoxLayout;
  caps_->setSpacing(6);
  caps_row->addLayout(caps_);
  prompt_ = new QLabel("Press a key combination", caps_box);
  caps_row->addWidget(prompt_);
  caps_row->addStretch(1);
  column->addWidget(caps_box);
  hint_ = new QLabel(this);
  hint_->setAlignment(Qt::AlignCenter);
  column->addWidget(hint_);
  footer_ = new QHBoxLayout;
  column->addLayout(footer_);
  refresh();
}

RecorderPopover::~RecorderPopover() {
  // Closed without a hide (the window destroyed with its parent): the program gets its keys back.
  if (recording_) {
    qApp->removeEventFilter(this);
    state_.end();
  }
}

void RecorderPopover::popup(QWidget* anchor) {
  adjustSize();
  QPoint at = anchor->mapToGlobal(QPoint(anchor->width() / 2 - WIDTH / 2, anchor->height() + 4));
  if (QScreen* s = anchor->screen()) {
    const QRect area = s->availableGeometry();
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - WIDTH)));
    if (at.y() + height() > area.bottom()) at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
  }
  move(at);
  show();
  activateWindow();
}

void RecorderPopover::showEvent(QShowEvent* e) {
  if (!recording_) {
    recording_ = true;
    state_.begin();
    qApp->installEventFilter(this);
  }
  QWidget::showEvent(e);
}

void RecorderPopover::hideEvent(QHideEvent* e) {
  if (recording_) {
    recording_ = false;
    qApp->removeEventFilter(this);
    state_.end();
    emit closed();
  }
  QWidget::hideEvent(e);
}

bool RecorderPopover::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      event->accept();  // no menu shortcut takes a key being recorded
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return on_key(static_cast<QKeyEvent*>(event));
    default: return QWidget::eventFilter(watched, event);
  }
}

bool RecorderPopover::on_key(QKeyEvent* e) {
  const bool press = e->type() == QEvent::KeyPress;
  if (const uint64_t flag = modifier_flag(e->key())) {
    const uint64_t flags = flags_of(e->modifiers());
    act(state_.flags_changed(press ? flags | flag : flags & ~flag));
    refresh();
    return false;
  }
  if (!press) return true;
  std::optional<uint32_t> code;
  std::string characters;
  if (layout_.from_server() && e->nativeScanCode() != 0) {
    const KeyboardLayout::Key key = layout_.key(e->nativeScanCode());
    code = key.code;
    characters = key.characters;
  } else if (const std::optional<uint32_t> sym = keysym_of(*e)) {
    code = keys::x11::vk_for_keysym(*sym);
    if (*sym < 0x100) characters = QString(QChar(static_cast<char16_t>(*sym))).toStdString();
  }
  act(state_.key_down(code, flags_of(e->modifiers()), characters));
  refresh();
  return true;
}

void RecorderPopover::act(RecorderState::Outcome outcome) {
  if (outcome == RecorderState::Outcome::close) close();
}

QString RecorderPopover::problem_text() const { return problem_->text(); }
QString RecorderPopover::hint_text() const { return hint_->text(); }

QStringList RecorderPopover::caps() const {
  QStringList out;
  for (int i = 0; i < caps_->count(); ++i)
    if (auto* cap = qobject_cast<KeyCap*>(caps_->itemAt(i)->widget())) out << cap->text();
  return out;
}

void RecorderPopover::refresh() {
  const RecorderLine line = state_.problem_line();
  QString text = html(line.text);
  if (!line.bold.empty()) text += "<b>" + html(line.bold) + "</b>";
  if (text.isEmpty()) text = "&nbsp;";  // a blank line keeps its height
  const QColor colour = line.tone == RecorderLine::Tone::red         ? QColor(0xFF, 0x3B, 0x30)
                        : line.tone == RecorderLine::Tone::secondary ? palette().color(QPalette::PlaceholderText)
                                                                     : palette().color(QPalette::WindowText);
  problem_->setText(QString("<span style=\"color:%1\">%2</span>").arg(colour.name(), text));
  const std::vector<std::string> caps = state_.caps_row();
  set_caps(caps_, caps, KeyCap::Size::big, state_.dimmed() ? 0.6 : 1.0);
  prompt_->setVisible(caps.empty());
  QPalette tertiary = prompt_->palette();
  tertiary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
  prompt_->setPalette(tertiary);
  hint_->setText(QString::fromStdString(state_.hint()));
  hint_->setPalette(tertiary);

  // A button may be the one whose click runs this: it goes from the event loop.
  while (QLayoutItem* item = footer_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  footer_->addStretch(1);
  for (const FooterText& b : state_.footer()) {
    const bool overwrite = b.key == "↩";
    footer_->addWidget(
        new FooterButton(QString::fromStdString(b.title), QString::fromStdString(b.key), [this, overwrite] {
          act(state_.key_down(overwrite ? keys::RETURN : keys::ESCAPE, 0, ""));
          refresh();
        }));
  }
  footer_->addStretch(1);
}

}  // namespace mirvex::lib
