#include "app/settings_preview.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <memory>

#include "app/panel.h"
#include "app/shots.h"
#include "app/state.h"
#include "core/defaults.h"
#include "core/prefs.h"

namespace mirvex::settings {

namespace {

constexpr double SCALE = 2;  // drawn sharp for high-density screens, shown at its own size
const Rect SCREEN{0, 0, 1440, 900};

Settings current() {
  Settings s;
  bool from_state = false;
  if (has_state()) {
    with_state([&](State& st) { s = st.settings; });
    from_state = true;
  }
  if (!from_state) {
    Defaults defaults;
    s = prefs::from_domain(defaults.persistent_domain().value_or(plist::Dict{}));
  }
  return s;
}

}  // namespace

void* preview_view(int32_t style) {
  Settings s = current();
  s.style = style == 0 ? Style::Titles : style == 2 ? Style::Thumbnails : Style::AppIcons;
  const std::vector<PanelItem> demo = shots::rows();
  Panel panel;
  panel.set_reduce_motion([] { return true; });
  panel.render(demo, 2, look(s, 0, demo.size(), std::make_shared<Rect>(SCREEN)));
  QWidget* view = panel.window();
  QImage img(view->size() * SCALE, QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return nullptr;
  img.setDevicePixelRatio(SCALE);
  img.fill(Qt::transparent);
  view->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  auto* label = new QLabel;
  label->setPixmap(QPixmap::fromImage(img));
  label->resize(view->size());
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

}  // namespace mirvex::settings
