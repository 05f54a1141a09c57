// The look editor bar's pop-ups: a bar button that opens its content in a pop-up under it (or
// over it when the screen ends below), and the contents for the panel (opacity, tint, corner,
// width, glass, animation), the items' content (long titles, app names, badges) and the
// selected window's preview. Their controls are the settings panes' shared rows over the same
// preference keys, written through the Store; the pop-ups re-read them on every change.
#pragma once

#include <QToolButton>
#include <functional>
#include <optional>

#include "ui/settings_pane.h"

class QFrame;

namespace mirvex::lib {

// The contents. `slot` is the edited look's shortcut (none: the shared look); it chooses the
// style whose keys the content edits.
class PanelPopover : public SettingsPane {
  Q_OBJECT
 public:
  PanelPopover(Store& store, std::optional<int> slot, QWidget* parent = nullptr);
};

class ContentPopover : public SettingsPane {
  Q_OBJECT
 public:
  ContentPopover(Store& store, std::optional<int> slot, QWidget* parent = nullptr);
};

class PreviewPopover : public SettingsPane {
  Q_OBJECT
 public:
  PreviewPopover(Store& store, std::optional<int> slot, QWidget* parent = nullptr);
};

class PopoverButton : public QToolButton {
  Q_OBJECT
 public:
  struct Content {
    QWidget* widget;
    std::function<void()> refresh;  // shows the stored values again
  };
  // `make` builds the content afresh at every opening (the slot or style may have changed).
  PopoverButton(const QString& title, const QString& help, std::function<Content()> make, QWidget* parent = nullptr);
  ~PopoverButton() override;

  void open();
  void close();
  // The open pop-up, else null.
  QFrame* popup() const;

 private:
  void forget();  // the pop-up has gone

  std::function<Content()> make_;
  QFrame* popup_ = nullptr;
  size_t observer_ = 0;
};

}  // namespace mirvex::lib
