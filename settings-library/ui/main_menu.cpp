#include "ui/main_menu.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUndoStack>

#include "update/updater.h"

namespace mirvex::lib {

namespace {

// Sends an editing command to the focused text widget, the way the platform's responder chain
// would: the widget that takes it does it, others ignore it.
void edit(const char* slot) {
  QWidget* w = QApplication::focusWidget();
  if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
    QMetaObject::invokeMethod(w, slot);
}

// Undo and Redo outside a text field go to the window's undoable steps (a removed exception).
void step(QMainWindow& window, bool back) {
  QWidget* w = QApplication::focusWidget();
  if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
    return edit(back ? "undo" : "redo");
  for (QUndoStack* stack : window.findChildren<QUndoStack*>())
    if (back ? stack->canUndo() : stack->canRedo()) return back ? stack->undo() : stack->redo();
}

}  // namespace

void install_main_menu(QMainWindow& window) {
  QMenuBar* bar = window.menuBar();
  if (!bar->actions().isEmpty()) return;

  QMenu* app = bar->addMenu("mirvex");
  // Only while an updater runs (a release build whose updater started).
  if (update::Updater* u = update::Updater::shared(); u && u->hasUpdater()) {
    app->addAction("Check for Updates…", u, &update::Updater::checkNow);
    app->addSeparator();
  }
  app->addAction("Close Window", QKeySequence(Qt::CTRL | Qt::Key_W), &window, &QWidget::close);
  app->addSeparator();
  app->addAction("Quit mirvex", QKeySequence(Qt::CTRL | Qt::Key_Q), qApp, &QCoreApplication::quit);

  QMenu* e = bar->addMenu("Edit");
  e->addAction("Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), [&window] { step(window, true); });
  e->addAction("Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [&window] { step(window, false); });
  e->addSeparator();
  e->addAction("Cut", QKeySequence(Qt::CTRL | Qt::Key_X), [] { edit("cut"); });
  e->addAction("Copy", QKeySequence(Qt::CTRL | Qt::Key_C), [] { edit("copy"); });
  e->addAction("Paste", QKeySequence(Qt::CTRL | Qt::Key_V), [] { edit("paste"); });
  e->addAction("Select All", QKeySequence(Qt::CTRL | Qt::Key_A), [] { edit("selectAll"); });
  QAction* find = e->addAction("Find", QKeySequence(Qt::CTRL | Qt::Key_F));
  find->setData(1);  // the text finder's "show find interface"
  QObject::connect(find, &QAction::triggered, &window, [&window] {
    // The search field of the panes takes it once they exist.
    if (auto* field = window.findChild<QLineEdit*>("search")) field->setFocus(Qt::ShortcutFocusReason);
  });
}

}  // namespace mirvex::lib
