// The App Shortcuts pane: the hyper key, the master switch of app hotkeys, and one row per
// hotkey target (installed apps, system commands, settings pages) in three collapsible
// sections, with the pane's search field and its filter-and-sort menu above them. Discovery
// runs in the background (HotkeyTargetsLoader); the rows appear once it is done.
#pragma once

#include <QWidget>
#include <array>
#include <string_view>
#include <vector>

#include "model/hotkey_targets.h"
#include "model/store.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace mirvex::lib {

class HotkeyRecorder;
class PaneSection;

// The words the settings window's search finds this pane and its sections by.
inline constexpr std::array<std::string_view, 13> APP_SHORTCUTS_SEARCH_WORDS{"App Shortcuts",
                                                                             "Hotkey",
                                                                             "Open app",
                                                                             "Launch",
                                                                             "System",
                                                                             "System Settings",
                                                                             "Import from Raycast",
                                                                             "Hyper Key",
                                                                             "Caps Lock",
                                                                             "Hyperkey",
                                                                             "Include Shift",
                                                                             "Replace occurrences",
                                                                             "Raycast"};

class AppShortcutsPane : public QWidget {
  Q_OBJECT
 public:
  explicit AppShortcutsPane(Store& store, QWidget* parent = nullptr);
  ~AppShortcutsPane() override;

  QLineEdit* search_field() const { return search_; }
  QToolButton* filter_button() const { return filter_; }
  void set_view(const ShortcutView& view);  // as the filter menu does: stored, then listed

  // What is listed now (tests and the window's search read it).
  struct Shown {
    std::string title, summary;
    std::vector<std::string> names;
    bool collapsed = false;
  };
  std::vector<Shown> shown() const;
  QString empty_text() const;
  HotkeyRecorder* recorder(const std::string& id) const;
  void set_collapsed(FilterCategory category, bool collapsed);

 private:
  struct Section;
  void build_hyper(PaneSection* section);
  void build_filter_menu();
  void relist();            // the listing again; rows made anew only when the listed targets change
  void refresh_controls();  // the controls over single keys, from the store

  Store& store_;
  size_t observer_ = 0;
  QLineEdit* search_;
  QToolButton* filter_;
  QComboBox* hyper_key_;
  QLabel* hyper_caption_;
  QAbstractButton* hyper_shift_;
  QComboBox* hyper_mods_;
  QAbstractButton* on_;
  QLabel* loading_;
  QLabel* empty_;
  QWidget* rows_;
  QVBoxLayout* rows_column_;
  std::vector<Section*> sections_;
  std::vector<std::vector<std::string>> listed_ids_;
  std::array<bool, 3> collapsed_{};
  bool relist_when_closed_ = false;
};

}  // namespace mirvex::lib
