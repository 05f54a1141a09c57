// The update window: the app tile beside the stage's headline, detail line, progress bar,
// release notes and buttons; it follows the Updater's `step` and `version`.
//
// A frameless dialog (no title bar, no close button), moved by dragging its background, sized
// to its content at 440 points wide and centred when it first appears. Return presses the
// enabled primary button, Escape the secondary one. Its parts carry object names for tests:
// "headline", "detail", "progress", "notes", "skip", "secondary", "primary".
#pragma once

#include <QDialog>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace mirvex::update {

class Updater;

// The 56 × 56 tile with a stack-of-rectangles symbol at 28 × 28.
class AppTile : public QWidget {
 public:
  explicit AppTile(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

class UpdateView : public QDialog {
  Q_OBJECT
 public:
  explicit UpdateView(Updater& updater);

  // Escape, and a close asked for by the window manager, are the secondary button.
  void reject() override;

 protected:
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void refresh();
  void dim_detail();

  Updater& updater_;
  QLabel* headline_;
  QLabel* detail_;
  QProgressBar* progress_;
  QScrollArea* notes_area_;
  QLabel* notes_;
  QPushButton* skip_;
  QPushButton* secondary_;
  QPushButton* primary_;
  bool centred_ = false;
};

}  // namespace mirvex::update
