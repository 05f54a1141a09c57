#include "ui/screen_recording_prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "model/permissions.h"
#include "ui/permission_helper.h"

namespace mirvex::lib {

void ask_for_screen_recording() { PermissionHelper::shared().open(permission::SCREEN); }

ScreenRecordingPrompt::ScreenRecordingPrompt(QWidget* parent) : QWidget(parent) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  auto* sign = new QLabel(this);
  const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
  sign->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(icon, icon));
  auto* text = new QLabel("Thumbnails and previews need Screen Recording.", this);
  text->setWordWrap(true);
  auto* button = new QPushButton("Open Privacy Settings…", this);
  button->setAccessibleName("Open the Screen Recording privacy settings");
  line->addWidget(sign);
  line->addWidget(text, 1);
  line->addWidget(button);
  connect(button, &QPushButton::clicked, this, [this] {
    ask_for_screen_recording();
    emit open();
  });
}

}  // namespace mirvex::lib
