// The warning shown where a feature needs the screen-recording permission and does not have it:
// a warning sign, "Thumbnails and previews need Screen Recording." and a button that asks for
// the system's privacy settings (the program's permission helper answers `open`).
#pragma once

#include <QWidget>

namespace mirvex::lib {

class ScreenRecordingPrompt : public QWidget {
  Q_OBJECT
 public:
  explicit ScreenRecordingPrompt(QWidget* parent = nullptr);

 signals:
  void open();
};

}  // namespace mirvex::lib
