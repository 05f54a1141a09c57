#include "ui/controller.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <chrono>

#include "core/prefs.h"
#include "model/store.h"
#include "ui/debug.h"
#include "ui/hotkey_targets_loader.h"
#include "ui/look_editor.h"
#include "ui/main_menu.h"
#include "ui/settings_window.h"

namespace mirvex::lib {

namespace {

constexpr auto REOPEN_FALLBACK = std::chrono::milliseconds(500);
// A focus change that passes within this (the settings window handing the focus to the
// editor's bar) does not end the look editor.
constexpr auto RESIGN_GRACE = std::chrono::milliseconds(250);

// Main thread only (the entry points check it).
Controller* SHARED = nullptr;

void call(mirvex_changed_fn f, int32_t code) {
  if (f) f(code);
}

}  // namespace

Controller* Controller::shared() { return SHARED; }

Controller& Controller::take_or_create(mirvex_changed_fn changed, mirvex_closed_fn closed) {
  if (!SHARED) SHARED = new Controller(changed, closed);
  return *SHARED;
}

Controller::Controller(mirvex_changed_fn changed, mirvex_closed_fn closed)
    : window_(std::make_unique<SettingsWindow>(Pane::General)), changed_(changed), closed_(closed) {
  window_->center();
  HotkeyTargetsLoader::shared().load();  // the hotkey targets, discovered in the background
  connect(window_.get(), &SettingsWindow::closing, this, &Controller::window_will_close);
  // The second pass of `show` when activation arrives before the fallback.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && reopening_) show();
  });
  QPointer<Controller> self(this);
  Store::shared().onChange = [self] {
    if (self) self->settingChanged();
  };
  if (prefs::debug(Store::shared().defaults())) debug::listen();
}

Controller::~Controller() {
  if (SHARED == this) SHARED = nullptr;
}

void Controller::show() {
  install_main_menu(*window_);
  if (editor_) endEditing(true);
  // Brought forward means out of the Dock too: a minimised window is restored.
  if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  if (!window_->isVisible()) window_->center();
  if (QGuiApplication::applicationState() != Qt::ApplicationActive && !reopening_) {
    reopening_ = true;
    window_->show();
    window_->raise();
    window_->activateWindow();
    QPointer<Controller> self(this);
    QTimer::singleShot(REOPEN_FALLBACK, this, [self] {
      if (self && self->reopening_) self->show();
    });
    return;
  }
  reopening_ = false;
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void Controller::settingChanged() { call(changed_, code()); }

int32_t Controller::code() const { return editor_ ? editing_slot_.value_or(-1) : -2; }

void Controller::beginEditing(std::optional<int> slot) {
  QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  window_->hide();
  editing_slot_ = slot;
  QPointer<Controller> self(this);
  if (editor_) editor_->close();
  editor_ = std::make_unique<LookEditor>(
      screen, slot,
      [self] {
        if (self) self->endEditing(true);
      },
      [self](std::optional<int> picked) {
        if (self) self->edit(picked);
      });
  editor_->show();
  settingChanged();
  QObject::disconnect(resign_);
  resign_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) return;
    QTimer::singleShot(RESIGN_GRACE, this, [this] {
      if (editor_ && QGuiApplication::applicationState() != Qt::ApplicationActive) endEditing(false);
    });
  });
}

void Controller::edit(std::optional<int> slot) {
  editing_slot_ = slot;
  if (editor_) editor_->set_slot(slot);
  settingChanged();
}

void Controller::edit_look(int slot) { beginEditing(slot >= 0 ? std::optional<int>(slot) : std::nullopt); }

void Controller::endEditing(bool front) {
  if (!editor_) return;
  QObject::disconnect(resign_);
  editor_->close();
  editor_.reset();
  settingChanged();
  if (front) {
    window_->show();
    window_->raise();
    window_->activateWindow();
  } else {
    window_->lower();
  }
}

void Controller::report_closed_unless_shown() {
  QPointer<Controller> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && !self->window_->isVisible() && self->closed_) self->closed_();
  });
}

void Controller::window_will_close() {
  reopening_ = false;
  if (closed_) closed_();
  if (prefs::debug(Store::shared().defaults())) return;  // kept, with its window and callbacks
  QPointer<Controller> self(this);
  QTimer::singleShot(0, qGuiApp, [self] {
    if (self && SHARED == self) {
      SHARED = nullptr;
      self->deleteLater();
    }
  });
}

}  // namespace mirvex::lib
