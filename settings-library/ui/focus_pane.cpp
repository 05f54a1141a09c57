#include "ui/focus_pane.h"

#include "model/pane_values.h"
#include "ui/outline_color_picker.h"
#include "ui/pane_section.h"
#include "ui/slider_row.h"
#include "ui/switch_button.h"

namespace mirvex::lib {

FocusPane::FocusPane(Store& store, QWidget* parent) : SettingsPane(Pane::Focus, store, parent) {
  PaneSection* outline =
      add_section({}, {"Outline the focused window", "Border", "Color", "Colour", "Width", "Glow", "Fade"});
  add_switch(outline, "Outline the focused window", "border", "Follows focus, moves and resizes on every Space.");
  auto* picker = new OutlineColorPicker(store_.text("borderColor"));
  std::vector<QWidget*> dependent{outline->add_control("Color", picker)};
  on_refresh([picker] { picker->refresh(); });
  dependent.push_back(add_slider(outline, "Width", "borderWidth", 1, 20, 1, width_text)->parentWidget());
  dependent.push_back(add_switch(outline, "Glow", "borderGlow")->parentWidget());
  dependent.push_back(add_slider(outline, "Fade", "borderFadeMs", 0, 1000, 10, fade_text)->parentWidget());
  Binding<bool> border = store_.flag("border");
  const auto enable = [dependent, border] {
    const bool on = border.get();
    for (QWidget* row : dependent) row->setEnabled(on);
  };
  enable();
  on_refresh(enable);

  PaneSection* single = add_section({}, {"Single focus", "Hide other apps"});
  add_switch(single, "Single focus", "singleFocus", "Switching to an app hides the other apps on its screen.");
}

}  // namespace mirvex::lib
