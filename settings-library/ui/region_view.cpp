#include "ui/region_view.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "model/store.h"
#include "ui/program.h"
#include "ui/x11.h"

namespace mirvex::lib {

namespace {

constexpr int SCRIPTED_STEPS = 12;
constexpr auto SCRIPTED_STEP = std::chrono::milliseconds(16);  // about a frame
constexpr double DOT_SPACING = 24;
constexpr QSizeF LABEL{100, 18};

QColor accent(const QWidget& w) { return w.palette().color(QPalette::Highlight); }

Qt::CursorShape cursor_for(std::optional<region::Handle> h, bool dragging) {
  if (!h) return Qt::ArrowCursor;
  if (h->x == 0 && h->y == 0) return dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
  if (h->x == 0) return Qt::SizeVerCursor;
  if (h->y == 0) return Qt::SizeHorCursor;
  // Top-left and bottom-right share the "\" diagonal (y is downwards here, a top handle is 1).
  return h->x == -h->y ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor;
}

QRectF q(const Rect& r) { return QRectF(r.x, r.y, r.w, r.h); }

}  // namespace

QWidget* switcher_panel_window() {
  QWidget* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() != QLatin1String("mirvex-panel")) continue;
    if (w->isVisible()) return w;
    if (!found) found = w;
  }
  return found;
}

QWidget* switcher_panel() {
  QWidget* w = switcher_panel_window();
  return w && w->isVisible() ? w : nullptr;
}

const char* style_prefix(std::optional<int> slot) {
  static constexpr std::array<const char*, 3> PREFIXES{"titles", "appIcons", "thumbnails"};
  Store& store = Store::shared();
  int64_t style = slot ? store.field<int64_t>("shortcuts", size_t(*slot), "style", -1).get() : -1;
  if (style < 0) style = store.integer("style").get();
  return PREFIXES[size_t(std::clamp<int64_t>(style, 0, 2))];
}

RegionView::RegionView(QRect area, std::optional<int> slot, bool composited) : slot_(slot), composited_(composited) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  if (composited_) setAttribute(Qt::WA_TranslucentBackground);
  setObjectName("mirvex-look-region");
  setWindowTitle("mirvex look region");
  setMouseTracking(true);
  setGeometry(area);
  // Without a compositor the region is opaque: it shows the desktop as it was when it opened,
  // dimmed, and the panel drawn by itself on top.
  if (!composited_ && !area.isEmpty())
    if (QScreen* s = QGuiApplication::screenAt(area.center()))
      backdrop_ = s->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  store_observer_ = Store::shared().observe([this] { follow(); });
  follow();
}

RegionView::~RegionView() {
  Store::shared().unobserve(store_observer_);
  if (panel_) panel_->removeEventFilter(this);
}

QRectF RegionView::rect_in_view() const { return q(rect_); }

void RegionView::watch_panel() {
  // Watched while hidden too: its showing is what the region waits for.
  QWidget* p = switcher_panel_window();
  if (p == panel_) return;
  if (panel_) panel_->removeEventFilter(this);
  panel_ = p;
  if (panel_) panel_->installEventFilter(this);
}

void RegionView::follow() {
  watch_panel();
  if (drag_ || !panel_ || !panel_->isVisible()) return;  // no panel visible: the last rectangle stays
  const QRect g = panel_->geometry();
  rect_ = Rect{double(g.x() - x()), double(g.y() - y()), double(g.width()), double(g.height())};
  update_input_area();
  update();
}

bool RegionView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        follow();
        if (on_panel_event) on_panel_event(event->type() == QEvent::Show);
        break;
      case QEvent::Paint:
        if (!composited_ && !grabbing_) update();  // the region draws the panel itself
        break;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void RegionView::update_input_area() {
  const QRectF grown = q(rect_).adjusted(-region::GRAB, -region::GRAB, region::GRAB, region::GRAB);
  x11::set_input_area(this, grown.toAlignedRect());
}

void RegionView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = q(rect_);
  if (composited_) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), QColor(0, 0, 0, 56));
    p.fillRect(r, Qt::transparent);  // the panel below shows as it is
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else {
    if (!backdrop_.isNull()) p.drawImage(QRect(QPoint(), size()), backdrop_);
    else p.fillRect(rect(), QColor(40, 40, 40));
    p.fillRect(rect(), QColor(0, 0, 0, 120));
    if (panel_ && panel_->isVisible()) {
      grabbing_ = true;  // the panel's own paint for the picture asks for no repaint here
      const QPixmap panel = panel_->grab();
      grabbing_ = false;
      p.drawPixmap(panel_->geometry().topLeft() - pos(), panel);
    }
  }
  if (drag_) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    for (double y = DOT_SPACING / 2; y < height(); y += DOT_SPACING)
      for (double x = DOT_SPACING / 2; x < width(); x += DOT_SPACING) p.drawEllipse(QPointF(x, y), 1.2, 1.2);
  }
  if (r.isEmpty()) return;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(accent(*this), 1.5));
  p.drawRect(r);
  QPen guide(accent(*this), 2.5, Qt::DashLine, Qt::RoundCap);
  p.setPen(guide);
  if (guide_x_) p.drawLine(QPointF(*guide_x_, 0), QPointF(*guide_x_, height()));
  if (guide_y_) p.drawLine(QPointF(0, *guide_y_), QPointF(width(), *guide_y_));

  const QRectF box(
      QPointF(r.center().x() - LABEL.width() / 2, std::min(height() - 4 - LABEL.height(), r.bottom() + 10)), LABEL);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 170));
  p.drawRoundedRect(box, 9, 9);
  QFont f = font();
  f.setPixelSize(11);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignCenter, QString("%1 × %2").arg(std::lround(r.width())).arg(std::lround(r.height())));
}

void RegionView::set_cursor_for(QPointF at) {
  setCursor(cursor_for(region::handle_at(rect_, {at.x(), at.y()}), drag_.has_value()));
}

void RegionView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const std::optional<region::Handle> h = region::handle_at(rect_, {e->position().x(), e->position().y()});
  if (!h) return;
  drag_ = Drag{*h, rect_, e->position()};
  live_ = {};
  guide_x_.reset();
  guide_y_.reset();
  set_cursor_for(e->position());
  update();
}

void RegionView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!region::handle_at(rect_, {e->position().x(), e->position().y()})) return;
  drag_.reset();
  Store& store = Store::shared();
  const std::string prefix = style_prefix(slot_);
  store.defaults().set(prefix + "FrameW", 0);
  store.defaults().set(prefix + "FrameH", 0);
  store.onChange();
  store.announce();
}

void RegionView::mouseMoveEvent(QMouseEvent* e) {
  if (!drag_) {
    set_cursor_for(e->position());
    return;
  }
  const QPointF d = e->position() - drag_->from;
  // A motion report that does not move (some servers send one with the press) is no drag yet.
  if (d.isNull() && live_ == region::Live{}) return;
  const bool snap = !(e->modifiers() & Qt::ControlModifier);
  const region::Dragged moved = region::drag(drag_->start, drag_->handle, d.x(), d.y(), view_size(), snap);
  rect_ = moved.rect;
  guide_x_ = moved.guide_x;
  guide_y_ = moved.guide_y;
  const region::Live now = region::live_values(rect_, view_size(), drag_->handle != region::Handle{});
  if (now != live_) {
    live_ = now;
    if (mirvex_live_fn f = program::live_layout()) f(now.w, now.h, now.x, now.y);
  }
  update_input_area();
  update();
}

void RegionView::mouseReleaseEvent(QMouseEvent* e) {
  if (!drag_ || e->button() != Qt::LeftButton) return;
  drag_.reset();
  const region::Live sent = live_;
  live_ = {};
  guide_x_.reset();
  guide_y_.reset();
  set_cursor_for(e->position());
  if (sent == region::Live{}) {
    follow();
  } else {
    store(sent);
  }
  update();
}

void RegionView::store(const region::Live& sent) {
  Store& store = Store::shared();
  // Written together, then one change for the program to take in.
  if (sent.x >= 0) {
    store.defaults().set("panelX", sent.x);
    store.defaults().set("panelY", sent.y);
  }
  if (sent.w > 0) {
    const std::string prefix = style_prefix(slot_);
    store.defaults().set(prefix + "FrameW", sent.w);
    store.defaults().set(prefix + "FrameH", sent.h);
  }
  store.onChange();
  store.announce();
}

void RegionView::scripted_drag(region::Handle handle, int dx, int dy, std::function<void(int, QPointF)> step,
                               std::function<void()> done) {
  const Point at = region::handle_point(rect_, handle);
  const QPointF from(at.x, at.y);
  auto send = [this](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
    QMouseEvent e(type, local, mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  step(0, from);
  QPointer<RegionView> self(this);
  // The pending timer holds the chain; the chain itself only refers to it, so it ends with the
  // last step.
  auto next = std::make_shared<std::function<void(int)>>();
  std::weak_ptr<std::function<void(int)>> chain = next;
  *next = [self, chain, from, dx, dy, send, step, done](int i) {
    if (!self) return;
    const QPointF p = from + QPointF(double(dx) * i / SCRIPTED_STEPS, double(dy) * i / SCRIPTED_STEPS);
    if (i > SCRIPTED_STEPS) {
      send(QEvent::MouseButtonRelease, p, Qt::NoButton);
      step(i, p);
      done();
      return;
    }
    send(QEvent::MouseMove, p, Qt::LeftButton);
    step(i, p);
    QTimer::singleShot(SCRIPTED_STEP, self, [held = chain.lock(), i] { (*held)(i + 1); });
  };
  QTimer::singleShot(SCRIPTED_STEP, this, [next] { (*next)(1); });
}

}  // namespace mirvex::lib
