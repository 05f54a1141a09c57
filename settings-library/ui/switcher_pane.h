// The Switcher pane: the shared look (summary, "Customize…"), background capture, where and
// when the switcher appears, what releasing the shortcut does, and one section per switcher
// shortcut (on/off, its keys, its window filters in a pop-up, its own look).
#pragma once

#include <vector>

#include "ui/settings_pane.h"

class QFrame;
class QLabel;

namespace mirvex::lib {

class ScreenRecordingPrompt;

class SwitcherPane : public SettingsPane {
  Q_OBJECT
 public:
  SwitcherPane(Store& store, QWidget* parent);

  // Whether screen recording is allowed; without it the capture switch shows the prompt.
  void set_screen_recording(bool granted);
  // The shortcut sections, in list order, and each one's "Windows and look" pop-up.
  const std::vector<PaneSection*>& shortcut_sections() const { return shortcut_sections_; }
  QFrame* windows_popup(size_t index);

 signals:
  void editLook(int slot);  // -1: the shared look
  void openScreenRecording();

 private:
  struct Shortcut {
    PaneSection* section;
    QLabel* summary;
    QFrame* popup;
  };
  void build_shortcuts();
  void update_shortcut_texts();

  QLabel* look_summary_;
  ScreenRecordingPrompt* prompt_;
  std::vector<PaneSection*> shortcut_sections_;
  std::vector<Shortcut> shortcuts_;
  std::vector<std::function<void()>> shortcut_refreshers_;
};

}  // namespace mirvex::lib
