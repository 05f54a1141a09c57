// The settings window: a sidebar of the panes under a search field, beside the selected pane's
// detail with back and forward buttons. A search shows the matching sections of every pane at
// once; Enter (or a pane's heading) goes to a found section in its own pane.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <string>

#include "model/history.h"
#include "model/panes.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace mirvex::lib {

class PaneSection;
class Store;

inline constexpr int WINDOW_WIDTH = 880, WINDOW_HEIGHT = 620;
inline constexpr int WINDOW_MIN_WIDTH = 640, WINDOW_MIN_HEIGHT = 420;
inline constexpr int SIDEBAR_MIN = 200, SIDEBAR_IDEAL = 215, SIDEBAR_MAX = 300;

class SettingsWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit SettingsWindow(Pane start);
  SettingsWindow(Pane start, Store& store);
  ~SettingsWindow() override;

  Pane pane() const { return pane_; }
  void select(Pane pane);
  // Centers the window on the screen it is on (else the primary screen).
  void center();

  // The pane's widget (the App Shortcuts pane is a placeholder until one is set).
  QWidget* pane_widget(Pane pane) const { return blocks_[static_cast<size_t>(pane)].pane; }
  void set_pane_widget(Pane pane, QWidget* widget);

  // Search: the field's text, and the query in force (trimmed; applied at once, or 120 ms
  // after the last change while a search is already in force).
  QLineEdit* search_field() const { return search_; }
  const std::string& applied() const { return applied_; }
  // The sections shown for the query in force, in pane order (none when no query is).
  std::vector<PaneSection*> found() const;
  // Ends the search and shows `section` in its pane, focusing its first control.
  void reveal(PaneSection* section);

  // History.
  void back();
  void forward();
  const History& history() const { return history_; }
  QToolButton* back_button() const { return back_button_; }
  QToolButton* forward_button() const { return forward_button_; }

 signals:
  void closing();                           // the window is about to close
  void searchApplied(const QString& text);  // the query in force changed

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Block {
    QWidget* box = nullptr;          // the heading and the pane
    QPushButton* heading = nullptr;  // shown during a search
    QWidget* pane = nullptr;
  };
  void query_changed(const QString& text);
  void apply(const std::string& text);
  void layout_detail();
  void update_history_buttons();
  std::vector<PaneSection*> sections_of(Pane pane) const;

  Store& store_;
  size_t observer_ = 0;
  Pane pane_;
  History history_;
  std::string applied_, pending_;
  QTimer debounce_;
  QListWidget* sidebar_;
  QLineEdit* search_;
  QLabel* title_;
  QToolButton* back_button_;
  QToolButton* forward_button_;
  QScrollArea* scroll_;
  QVBoxLayout* blocks_column_;
  std::array<Block, PANES.size()> blocks_{};
  QLabel* no_results_;
};

}  // namespace mirvex::lib
