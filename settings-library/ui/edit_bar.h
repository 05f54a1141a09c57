// The look editor's floating bar: which shortcut's look it edits, its style (with a warning
// when thumbnails lack Screen Recording), automatic or fixed size, the shortcut's windows, the
// theme, the panel, content and preview pop-ups, presets and Done. Every control reads and
// writes through the Store.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace mirvex::lib {

class PopoverButton;
class SwitchButton;

class EditBar : public QWidget {
 public:
  // `pick` is called with the slot the user chose (none: the shared look); `done` by Done.
  EditBar(std::optional<int> slot, std::function<void(std::optional<int>)> pick, std::function<void()> done);
  ~EditBar() override;

  void set_slot(std::optional<int> slot);
  // The controls show the stored values again.
  void refresh();

  // The edited look's own value of `key` ("style", "size"): with a slot its shortcut's field
  // when set (0 or more), else the shared integer; writing with a slot writes the field.
  int64_t own(const std::string& key) const;
  void set_own(const std::string& key, int64_t value);

  // The pop-up button titled `name` (case-insensitive: "panel", "content", "preview",
  // "windows"), when the bar shows it.
  PopoverButton* popover(const QString& name) const;

 protected:
  // A hidden bar leaves no pop-up of its own behind.
  void hideEvent(QHideEvent* e) override;

 private:
  int style() const;
  void match_system_switcher();

  std::optional<int> slot_;
  std::function<void(std::optional<int>)> pick_;
  size_t observer_ = 0;
  QComboBox* shortcut_;
  QButtonGroup* styles_;
  SwitchButton* auto_;
  QSlider* size_;
  QWidget* icons_;  // the app-icons style's size controls
  QLabel* icon_size_;
  QSlider* rows_;
  QLabel* rows_label_;
  QButtonGroup* themes_;
  QToolButton* presets_;
  QToolButton* warning_;
  PopoverButton* windows_;
  std::vector<PopoverButton*> popovers_;
};

}  // namespace mirvex::lib
