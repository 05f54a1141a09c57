// The warning shown where a feature needs the screen-recording permission and does not have it:
// a warning sign, "Thumbnails and previews need Screen Recording." and a button that asks for
// the system's privacy settings through the permission helper (and announces it: `open`).
#pragma once

#include <QWidget>

namespace mirvex::lib {

// The prompt's action: the permission helper's run for Screen Recording.
void ask_for_screen_recording();

class ScreenRecordingPrompt : public QWidget {
  Q_OBJECT
 public:
  explicit ScreenRecordingPrompt(QWidget* parent = nullptr);

 signals:
  void open();
};

}  // namespace mirvex::lib
