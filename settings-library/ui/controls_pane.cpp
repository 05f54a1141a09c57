#include "ui/controls_pane.h"

#include "model/pane_values.h"
#include "ui/letter_field.h"
#include "ui/pane_section.h"
#include "ui/utf8.h"

namespace mirvex::lib {

ControlsPane::ControlsPane(Store& store, QWidget* parent) : SettingsPane(Pane::Controls, store, parent) {
  PaneSection* move = add_section("Move the selection with", {"Arrow keys", "H J K L", "Vim", "Shift to step back",
                                                              "Pointer hover", "Mouse", "Scroll wheel"});
  add_switch(move, "Arrow keys", "arrows");
  add_switch(move, "H J K L", "vim");
  add_switch(move, "Shift to step back", "shiftTapBack");
  add_switch(move, "Pointer hover", "hover");
  add_switch(move, "Scroll wheel", "scroll");

  keys_ =
      add_section("Keys while the switcher is open", {"Keys", "Typing", "Search", "Filter", "Number keys", "Hints"});
  add_switch(keys_, "Typing filters the list", "search");
  add_switch(keys_, "Number keys pick an item", "hints");
  for (size_t i = 0; i < ACTIONS.size(); ++i) {
    letters_[i] = new LetterField(qs(ACTIONS[i].name), store_.text(ACTIONS[i].key));
    keys_->add_control(qs(ACTIONS[i].name), letters_[i]);
    on_refresh([field = letters_[i]] { field->refresh(); });
  }
  on_refresh([this] { update_texts(); });
  update_texts();
}

void ControlsPane::update_texts() {
  keys_->set_footer(qs(controls_footer(store_.flag("search").get(), store_.flag("hints").get())));
  std::array<std::string, ACTIONS.size()> letters;
  for (size_t i = 0; i < ACTIONS.size(); ++i) letters[i] = store_.text(ACTIONS[i].key).get();
  const bool vim = store_.flag("vim").get();
  for (size_t i = 0; i < ACTIONS.size(); ++i) letters_[i]->set_clash(qs(letter_clash(i, letters, vim).value_or("")));
}

}  // namespace mirvex::lib
