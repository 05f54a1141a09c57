#include "ui/look_editor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <utility>

#include "ui/appearance.h"
#include "ui/desktop_appearance.h"
#include "ui/edit_bar.h"
#include "ui/region_view.h"
#include "ui/x11.h"

namespace mirvex::lib {

namespace {

// The bar's window: a frameless tool window above the others, which takes the keyboard.
class BarPanel : public QWidget {
 public:
  std::function<void()> on_resize;
  std::function<void()> on_first_paint;  // the bar is mapped, inside its window manager's frame

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::LayoutRequest) {
      adjustSize();
      if (on_resize) on_resize();
    }
    if (e->type() == QEvent::Paint && on_first_paint) std::exchange(on_first_paint, nullptr)();
    return QWidget::event(e);
  }
};

// The height of the part of `r`, grown by the clearance above and below, that `panel` covers.
int overlap(const QRect& r, const QRect& panel) {
  const QRect both = r.adjusted(0, -BAR_CLEARANCE, 0, BAR_CLEARANCE).intersected(panel);
  return both.isEmpty() ? 0 : both.height();
}

}  // namespace

LookEditor::LookEditor(QScreen* screen, std::optional<int> slot, std::function<void()> done,
                       std::function<void(std::optional<int>)> pick)
    : screen_(screen ? screen : QGuiApplication::primaryScreen()) {
  region_ = std::make_unique<RegionView>(screen_ ? screen_->availableGeometry() : QRect(), slot, x11::compositing());
  auto bar = std::make_unique<BarPanel>();
  bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  bar->setObjectName("mirvex-look-bar");
  bar->setWindowTitle("mirvex look editor");
  bar->setAutoFillBackground(true);
  // Light or dark as the desktop prefers, like the settings window it stands in for; its pop-ups
  // take the palette from it.
  auto* desktop = new DesktopAppearance(bar.get());
  const auto follow = [panel = bar.get()](bool dark) {
    panel->setPalette(dark ? dark_appearance().palette : light_appearance().palette);
  };
  follow(desktop->dark());
  QObject::connect(desktop, &DesktopAppearance::changed, bar.get(), follow);
  auto* box = new QVBoxLayout(bar.get());
  box->setContentsMargins(0, 0, 0, 0);
  edit_bar_ = new EditBar(slot, std::move(pick), std::move(done));
  box->addWidget(edit_bar_);
  bar->on_resize = [this] { place(); };
  bar->adjustSize();
  bar_ = std::move(bar);

  fade_.setEasingCurve(QEasingCurve::InOutQuad);
  QObject::connect(&fade_, &QVariantAnimation::valueChanged,
                   [this](const QVariant& v) { bar_->setWindowOpacity(v.toDouble()); });
  // Qt raises a tool-tip window as it maps it, after its show event: the panel goes back below
  // the region once that request has gone out.
  region_->on_panel_event = [this](bool shown) {
    if (shown) {
      QTimer::singleShot(0, region_.get(), [this] { restack(); });
      edit_bar_->refresh();  // the program has saved what it shows
    }
    place();
  };
}

LookEditor::~LookEditor() { close(); }

void LookEditor::show() {
  place();
  region_->show();
  // The region goes right below the bar's frame, which exists once the bar is mapped.
  static_cast<BarPanel*>(bar_.get())->on_first_paint = [this] {
    QTimer::singleShot(0, region_.get(), [this] { restack(); });
  };
  bar_->show();
  bar_->raise();
  bar_->activateWindow();
  restack();
}

void LookEditor::close() {
  region_->on_panel_event = nullptr;
  static_cast<BarPanel*>(bar_.get())->on_resize = nullptr;
  static_cast<BarPanel*>(bar_.get())->on_first_paint = nullptr;
  fade_.stop();
  region_->hide();
  bar_->hide();
}

void LookEditor::set_slot(std::optional<int> slot) {
  region_->set_slot(slot);
  edit_bar_->set_slot(slot);
  region_->follow();
}

void LookEditor::restack() {
  if (!region_->isVisible()) return;
  x11::stack_below(region_.get(), bar_.get());
  if (QWidget* panel = switcher_panel()) x11::stack_below(panel, region_.get());
}

void LookEditor::place() {
  if (!screen_) return;
  const QRect visible = screen_->availableGeometry();
  const QSize size = bar_->sizeHint().expandedTo(bar_->minimumSizeHint());
  const int x = visible.x() + int(std::lround((visible.width() - size.width()) / 2.0));
  const QRect bottom(QPoint(x, visible.y() + visible.height() - BAR_MARGIN - size.height()), size);
  const QRect top(QPoint(x, visible.y() + BAR_MARGIN), size);
  QRect chosen = bottom;
  if (const QWidget* panel = switcher_panel()) {
    const int below = overlap(bottom, panel->geometry());
    if (below > 0 && overlap(top, panel->geometry()) < below) chosen = top;
  }
  target_ = chosen;
  if (fading_ || bar_->geometry() == chosen) return;
  if (!bar_->isVisible() || std::abs(bar_->geometry().center().y() - chosen.center().y()) <= 1) {
    bar_->setGeometry(chosen);
    return;
  }
  // A jump between bottom and top fades out, moves, and fades in again.
  fading_ = true;
  QObject::disconnect(&fade_, &QVariantAnimation::finished, nullptr, nullptr);
  fade_.setDuration(BAR_FADE_OUT_MS);
  fade_.setStartValue(1.0);
  fade_.setEndValue(0.0);
  QObject::connect(&fade_, &QVariantAnimation::finished, [this] {
    QObject::disconnect(&fade_, &QVariantAnimation::finished, nullptr, nullptr);
    bar_->setGeometry(target_);
    fade_.setDuration(BAR_FADE_IN_MS);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    QObject::connect(&fade_, &QVariantAnimation::finished, [this] {
      fading_ = false;
      place();  // the target may have moved meanwhile
    });
    fade_.start();
  });
  fade_.start();
}

}  // namespace mirvex::lib
