// What the panes of the settings window share: a column of sections, the store every control
// writes through, and the list of controls to re-read when the domain changes (a write by the
// program, by another control, or an import).
#pragma once

#include <QWidget>
#include <functional>
#include <string_view>
#include <vector>

#include "model/choices.h"
#include "model/panes.h"
#include "model/store.h"

class QVBoxLayout;

namespace mirvex::lib {

class MenuRow;
class PaneSection;
class SliderRow;
class SwitchButton;

class SettingsPane : public QWidget {
  Q_OBJECT
 public:
  SettingsPane(Pane pane, Store& store, QWidget* parent);

  Pane pane() const { return pane_; }
  // Re-reads every control from the store.
  void refresh();

 protected:
  PaneSection* add_section(const QString& title, const QStringList& words);
  // A switch bound to the flag `key`, titled in its row.
  SwitchButton* add_switch(PaneSection* section, const QString& title, std::string_view key,
                           const QString& caption = {});
  MenuRow* add_menu(PaneSection* section, const QString& title, std::string_view key, Choices choices);
  SliderRow* add_slider(PaneSection* section, const QString& title, std::string_view key, double low, double high,
                        double step, std::string (*format)(double));
  // Runs `f` on every refresh, in the order registered.
  void on_refresh(std::function<void()> f) { refreshers_.push_back(std::move(f)); }
  // Binds a switch that is placed by the pane itself.
  void bind_switch(SwitchButton* button, std::string_view key);

  Store& store_;

 private:
  Pane pane_;
  QVBoxLayout* column_;
  std::vector<std::function<void()>> refreshers_;
};

}  // namespace mirvex::lib
