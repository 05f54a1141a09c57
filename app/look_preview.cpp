#include "app/look_preview.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "app/apps.h"
#include "app/panel.h"
#include "app/snapshot.h"
#include "app/summon.h"
#include "app/thumbs.h"
#include "app/ws.h"
#include "core/entry_list.h"

namespace mirvex::look_preview {

namespace {

constexpr uint16_t THOUSANDTHS = 1000;

// A library's picture of a panel: the panel's window drawn into the widget, scaled to fit and
// centred. It shares the panel, so the panel lives as long as the library keeps the view.
class PanelView : public QWidget {
 public:
  explicit PanelView(std::shared_ptr<Panel> panel) : panel_(std::move(panel)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName("mirvex-panel-view");
  }
  QSize sizeHint() const override { return panel_->window()->size(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QWidget* w = panel_->window();
    const QSize size = w->size();
    if (size.isEmpty() || width() <= 0 || height() <= 0) return;
    const double dpr = devicePixelRatioF();
    QImage drawn(size * dpr, QImage::Format_ARGB32_Premultiplied);
    if (drawn.isNull()) return;
    drawn.setDevicePixelRatio(dpr);
    drawn.fill(Qt::transparent);
    w->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    const double k = std::min({1.0, double(width()) / size.width(), double(height()) / size.height()});
    const QSizeF to(size.width() * k, size.height() * k);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF((width() - to.width()) / 2, (height() - to.height()) / 2), to), drawn);
  }

 private:
  std::shared_ptr<Panel> panel_;
};

// The entries of shortcut `slot` of `settings` as a look preview lists them: no screen, the
// front application's.
std::vector<Entry> preview_entries(State& s, const Settings& settings, size_t slot) {
  snapshot(s);
  ListContext cx;
  cx.shortcut = settings.shortcuts[slot];
  cx.exceptions = settings.exceptions;
  cx.visible_spaces = ws::visible_spaces();
  cx.user_spaces = ws::user_spaces();
  cx.front_pid = apps::frontmost_pid();
  cx.own_pid = sys::port().self_pid();
  return list(s.model, cx);
}

// The settings a preview of `slot` draws with: a first shortcut when there is none, and
// without `own_look` the slot's own style and size left out, so the shared ones show.
Settings preview_settings(const State& s, size_t slot, bool own_look) {
  Settings copy = s.settings;
  if (copy.shortcuts.empty()) copy.shortcuts.push_back(Shortcut::slot(0));
  if (!own_look) {
    copy.shortcuts[slot].style = STYLE_ABSENT;
    copy.shortcuts[slot].size = SIZE_ABSENT;
  }
  return copy;
}

size_t second_or_first(size_t rows) { return rows > 1 ? 1 : 0; }

// Thumbnails are asked for through the summon's record, which the capture schedule reads; it is
// handed back at once, so the next summon computes its own look. Images that arrive go to the
// cache, from which the next show of the preview draws them.
void request_preview_captures(State& s, const Look& look) {
  Summon kept = s.summon;
  s.summon.rows = s.look_preview.rows;
  s.summon.selected = s.look_preview.selected;
  s.summon.look = look;
  request_captures(s, true);
  s.summon = std::move(kept);
}

}  // namespace

size_t preview_slot(const State& s) {
  const std::optional<int32_t> code = s.settings_preview_code;
  return code && size_t(*code) < s.settings.shortcuts.size() ? size_t(*code) : 0;
}

void demo(State& s) {
  const uint64_t generation = ++s.look_preview.generation;
  if (!s.panel) return;
  const size_t slot = preview_slot(s);
  const Settings settings = preview_settings(s, slot, !s.settings_window_shown || s.settings_preview_code);
  std::vector<Entry> rows = preview_entries(s, settings, slot);
  if (rows.empty()) return;
  const Look l = look(settings, slot, rows.size());
  const size_t selected = second_or_first(rows.size());
  s.panel->show(panel_rows(s, rows), selected, l);
  s.look_preview.rows = std::move(rows);
  s.look_preview.selected = selected;
  s.look_preview.slot = slot;
  request_preview_captures(s, l);
  if (s.settings_window_shown) return;
  sys::main_queue().post_after(DEMO_HOLD, [generation] {
    if (!has_state()) return;
    with_state([generation](State& st) {
      if (st.look_preview.generation != generation || st.session_active() || st.settings_window_shown) return;
      fire(st.hooks.panel_hide);
    });
  });
}

QWidget* preview(State& s, int32_t code) {
  Settings settings = preview_settings(s, 0, true);
  settings.shortcuts[0].style = STYLE_ABSENT;
  settings.style = static_cast<Style>(std::clamp(code, 0, 2));
  if (code < 0) {
    // The strip of every running application, as the system's own switcher shows it.
    settings.style = Style::AppIcons;
    settings.showTitles = 1;
    settings.appIconsIconSize = 124;
    settings.appIconsRows = 1;
    settings.appIconsMaxWidthPct = 100;
    settings.opacityPct = 100;
    settings.tint = 0;
    settings.statusIcons = false;
    settings.shortcuts[0].apps = Shortcut::APPS_ONE_EACH;
  }
  std::vector<Entry> rows = preview_entries(s, settings, 0);
  if (rows.size() > PREVIEW_ROWS) rows.resize(PREVIEW_ROWS);
  auto panel = std::make_shared<Panel>();
  panel->render(panel_rows(s, rows), second_or_first(rows.size()), look(settings, 0, rows.size()));
  s.look_preview.live_panel = panel;
  return new PanelView(std::move(panel));
}

void live(State& s, int32_t w, int32_t h, int32_t x, int32_t y) {
  if (!s.settings_window_shown || s.session_active() || !s.panel || !s.panel->shown()) return;
  const LookPreview& lp = s.look_preview;
  const size_t slot = preview_slot(s);
  Settings settings = preview_settings(s, slot, s.settings_preview_code.has_value());
  const Style style = settings.shortcuts[slot].style_opt().value_or(settings.style);
  auto capped = [](int32_t v) { return static_cast<uint16_t>(std::min<int32_t>(v, THOUSANDTHS)); };
  if (w > 0 && h > 0) {
    uint16_t* frame[3][2] = {{&settings.titlesFrameW, &settings.titlesFrameH},
                             {&settings.appIconsFrameW, &settings.appIconsFrameH},
                             {&settings.thumbnailsFrameW, &settings.thumbnailsFrameH}};
    *frame[static_cast<int>(style)][0] = capped(w);
    *frame[static_cast<int>(style)][1] = capped(h);
  }
  if (x >= 0 && y >= 0) {
    settings.panelX = capped(x);
    settings.panelY = capped(y);
  }
  s.panel->show(panel_rows(s, lp.rows), lp.selected, look(settings, slot, lp.rows.size()));
}

void* preview_provider(int32_t code) {
  if (!has_state()) return nullptr;
  QWidget* view = nullptr;
  with_state([&](State& s) { view = preview(s, code); });
  return view;
}

void live_layout(int32_t w, int32_t h, int32_t x, int32_t y) {
  if (!has_state()) return;
  with_state([=](State& s) { live(s, w, h, x, y); });
}

}  // namespace mirvex::look_preview
