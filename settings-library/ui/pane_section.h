// One section of a settings pane: an optional title over a rounded box of rows, and an optional
// footer. It knows its pane and the words the search matches, so the window can show it alone
// when a search finds it.
//
//   auto* s = new PaneSection(Pane::Focus, {}, {"Border", "Width"}, pane);
//   s->add_control("Width", slider);   // title left, control right
#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <string>

#include "model/panes.h"

class QVBoxLayout;

namespace mirvex::lib {

class PaneSection : public QWidget {
  Q_OBJECT
 public:
  PaneSection(Pane pane, const QString& title, const QStringList& words, QWidget* parent);

  Pane pane() const { return pane_; }
  const QString& title() const { return title_; }

  // A row spanning the box.
  void add_row(QWidget* row);
  // A row with `title` on the left, `control` on the right and `caption` (secondary text)
  // (its object name "caption") under the title. The control takes the title as its accessible name when it has none.
  QWidget* add_control(const QString& title, QWidget* control, const QString& caption = {});
  // Secondary text under the box; empty hides it.
  void set_footer(const QString& text);
  QLabel* footer() const { return footer_; }

  void set_words(const QStringList& words) { words_ = words; }

  // Whether the search for `applied` (trimmed, UTF-8) shows this section.
  bool matches(const std::string& applied) const;

 private:
  Pane pane_;
  QString title_;
  QStringList words_;
  QWidget* box_;
  QVBoxLayout* rows_;
  QLabel* footer_;
};

// A label in the secondary text style (smaller, the placeholder colour), wrapping.
QLabel* secondary_label(const QString& text, QWidget* parent = nullptr);

}  // namespace mirvex::lib
