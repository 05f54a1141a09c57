#include "ui/settings_pane.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/menu_row.h"
#include "ui/pane_section.h"
#include "ui/slider_row.h"
#include "ui/switch_button.h"

namespace mirvex::lib {

SettingsPane::SettingsPane(Pane pane, Store& store, QWidget* parent) : QWidget(parent), store_(store), pane_(pane) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(18);
}

void SettingsPane::refresh() {
  for (const auto& f : refreshers_) f();
}

PaneSection* SettingsPane::add_section(const QString& title, const QStringList& words) {
  auto* section = new PaneSection(pane_, title, words, this);
  column_->addWidget(section);
  return section;
}

void SettingsPane::bind_switch(SwitchButton* button, std::string_view key) {
  Binding<bool> flag = store_.flag(key);
  connect(button, &QAbstractButton::clicked, this, [flag](bool on) { flag.set(on); });
  const auto read = [button, flag] {
    const QSignalBlocker quiet(button);
    button->setChecked(flag.get());
  };
  read();
  on_refresh(read);
}

SwitchButton* SettingsPane::add_switch(PaneSection* section, const QString& title, std::string_view key,
                                       const QString& caption) {
  auto* button = new SwitchButton(title);
  bind_switch(button, key);
  section->add_control(title, button, caption);
  return button;
}

MenuRow* SettingsPane::add_menu(PaneSection* section, const QString& title, std::string_view key, Choices choices) {
  auto* menu = new MenuRow(title, store_.integer(key), choices);
  section->add_control(title, menu);
  on_refresh([menu] { menu->refresh(); });
  return menu;
}

SliderRow* SettingsPane::add_slider(PaneSection* section, const QString& title, std::string_view key, double low,
                                    double high, double step, std::string (*format)(double)) {
  auto* slider = new SliderRow(title, store_.number(key, step), low, high, step, format);
  section->add_control(title, slider);
  on_refresh([slider] { slider->refresh(); });
  return slider;
}

}  // namespace mirvex::lib
