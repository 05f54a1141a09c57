#include "app/border_window.h"

#include <fmt/format.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "app/native_id.h"
#include "app/private.h"
#include "app/snapshot.h"
#include "app/ws.h"
#include "core/log.h"
#include "sys/port.h"

namespace mirvex::border {

namespace {

constexpr uint32_t WINDOW_EVENTS[] = {804, 806, 807, 808, 811};
constexpr uint32_t SYSTEM_EVENTS[] = {1325, 1326};
constexpr uint32_t SPACES_ALL = 7;
constexpr uint64_t SPACE_TAGS = 0x202;

Wid word_at(std::span<const uint8_t> data, size_t offset) {
  Wid wid = 0;
  std::memcpy(&wid, data.data() + offset, sizeof wid);
  return wid;
}

double area(const Rect& r) { return r.w * r.h; }

std::optional<Rect> intersect(const Rect& a, const Rect& b) {
  const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const double x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

QRectF qrect(const Rect& r, const Rect& origin) { return QRectF(r.x - origin.x, r.y - origin.y, r.w, r.h); }

QPainterPath rounded(const QRectF& r, double radius) {
  QPainterPath p;
  radius = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
  p.addRoundedRect(r, radius, radius);
  return p;
}

QColor stroke_color(const Settings& s) {
  if (std::optional<Color> c = parse_color(s.borderColor)) return QColor::fromRgbF(c->r, c->g, c->b, c->a);
  return QGuiApplication::palette().color(QPalette::Highlight);  // the system's accent colour
}

// Screens' usable regions in window-server coordinates: across the whole frame, down from the
// top of the visible frame (below a menu bar) to the frame's bottom.
std::vector<Rect> usable_regions() {
  std::vector<Rect> out;
  for (const sys::Screen& s : sys::port().screens()) {
    const std::optional<Rect> frame = ws_rect(s.frame), visible = ws_rect(s.visible_frame);
    if (!frame || !visible) continue;
    const double bottom = frame->y + frame->h;
    out.push_back(Rect{frame->x, visible->y, frame->w, std::max(0.0, bottom - visible->y)});
  }
  return out;
}

// The server-side settings of a window just shown: no input, directly below the target. Qt
// creates and maps the window on a connection of its own and may not have sent those requests
// yet, so they are made now and once more a moment later, on whatever native window the view
// has by then.
void settle_shown(QWidget& view, Wid target) {
  const auto apply = [target](QWidget& v) {
    const Wid own = native_id(v);
    sys::port().own_window_ignores_input(own);
    sys::port().own_window_below(own, target);
  };
  apply(view);
  sys::main_queue().post_after(std::chrono::milliseconds(10), [apply, view = QPointer<QWidget>(&view)] {
    if (view && view->isVisible()) apply(*view);
  });
}

}  // namespace

Geometry geometry(const Rect& b, const std::vector<Rect>& usable, int border_width, bool glow) {
  Geometry g;
  g.margin = glow ? GLOW_MARGIN : 0;
  const double o = g.margin + border_width;
  g.outline = Rect{b.x - o, b.y - o, b.w + 2 * o, b.h + 2 * o};
  g.box = Rect{b.x - border_width, b.y - border_width, b.w + 2.0 * border_width, b.h + 2.0 * border_width};
  g.frame = g.outline;
  double best = 0;
  for (const Rect& region : usable)
    if (std::optional<Rect> part = intersect(g.outline, region); part && area(*part) > best) {
      best = area(*part);
      g.frame = *part;
    }
  return g;
}

// The drawing: the stroke round the box and, translucent, the glow outside it; both limited
// to the band between the outline's edge and the window's (one pixel inside it).
class BorderView final : public QWidget {
 public:
  struct Look {
    Geometry g;
    double radius = DEFAULT_RADIUS;
    int width = 6;
    QColor color;
    bool glow = false;
  };

  explicit BorderView(bool translucent) : translucent_(translucent) {
    // A tool tip is override-redirect on X11: never managed, never focused, on every desktop.
    // Transparent for input: the server gets an empty input shape, so clicks reach the window
    // below.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                   Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (translucent) {
      setAttribute(Qt::WA_TranslucentBackground);
      setAttribute(Qt::WA_NoSystemBackground);
    }
    setFocusPolicy(Qt::NoFocus);
    setObjectName("mirvex-border");
    setWindowTitle("mirvex border");
    setGeometry(0, 0, 100, 100);
    winId();  // the native window, after the attributes that choose its visual
  }

  void set_look(Look look) {
    look_ = std::move(look);
    const Rect& f = look_.g.frame;
    setGeometry(QRect(int(std::lround(f.x)), int(std::lround(f.y)), std::max(1, int(std::lround(f.w))),
                      std::max(1, int(std::lround(f.h)))));
    if (!translucent_) setMask(QRegion(band().toFillPolygon().toPolygon()));
    sys::port().own_window_ignores_input(native_id(*this));  // a new shape may bring input back
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (translucent_) {
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(rect(), Qt::transparent);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.setClipPath(band());
    const QRectF box = qrect(look_.g.box, look_.g.frame);
    const double outer = look_.radius + look_.width;
    if (look_.glow && translucent_) {
      // A soft shadow of the stroke's colour fading out over the margin.
      for (int i = 1; i <= int(look_.g.margin); ++i) {
        QColor c = look_.color;
        const double t = double(i) / look_.g.margin;
        c.setAlphaF(c.alphaF() * 0.5 * std::exp(-4.0 * t * t));
        p.setPen(QPen(c, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rounded(box.adjusted(-i + 0.5, -i + 0.5, i - 0.5, i - 0.5), outer + i));
      }
    }
    const double w = look_.width + 1;  // one pixel over the window's edge, so no gap shows
    p.setPen(QPen(look_.color, w));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), outer - w / 2));
  }

 private:
  // Between the outline's outer edge and one pixel inside the window.
  QPainterPath band() const {
    const Rect& f = look_.g.frame;
    const double o = look_.g.margin + look_.width;
    QPainterPath outer = rounded(qrect(look_.g.outline, f), o + look_.radius);
    const QRectF inner =
        qrect(look_.g.box, f).adjusted(look_.width + 1, look_.width + 1, -look_.width - 1, -look_.width - 1);
    return outer.subtracted(rounded(inner, look_.radius - 1));
  }

  const bool translucent_;
  Look look_;
};

BorderWindow::BorderWindow(Callbacks callbacks) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) sys::stop("Border must be created on the main thread");

  const Private& p = P();
  const sys::Cid cid = p.CGSMainConnectionID();
  auto cb = std::make_shared<const Callbacks>(std::move(callbacks));
  for (uint32_t event : WINDOW_EVENTS)
    p.SLSRegisterConnectionNotifyProc(
        cid,
        [cb](uint32_t e, std::span<const uint8_t> data) {
          if (data.size() < 4) return;
          const Wid wid = word_at(data, 0);
          if (e == 804) {
            log::log(fmt::format("border: per-window close notification wid={}", wid));
            if (cb->closed) cb->closed(wid);
          } else if ((e == 806 || e == 807) && cb->moved) {
            cb->moved(wid);
          } else if ((e == 808 || e == 811) && cb->reordered) {
            cb->reordered(wid);
          }
        },
        event);
  if (p.SLSRegisterNotifyProc)
    for (uint32_t event : SYSTEM_EVENTS) {
      const int32_t rc = (*p.SLSRegisterNotifyProc)(
          [cb](uint32_t e, std::span<const uint8_t> data) {
            if ((e != 1325 && e != 1326) || data.size() < 12) return;
            const Wid wid = word_at(data, 8);
            if (wid != 0 && cb->system_window) cb->system_window(e == 1325, wid);
          },
          event);
      if (rc != 0) log::log(fmt::format("border: WindowServer event registration {} failed: {}", event, rc));
    }

  fade_.setEasingCurve(QEasingCurve::InOutQuad);
  QObject::connect(&fade_, &QVariantAnimation::valueChanged, [this](const QVariant& v) {
    if (view_) view_->setWindowOpacity(v.toDouble());
  });
  QObject::connect(&fade_, &QVariantAnimation::finished, [this] {
    // Faded out: off the screen, which is what a window at alpha 0 looks like.
    if (view_ && !visible_) view_->hide();
  });
  make_window(sys::port().compositing());
}

BorderWindow::~BorderWindow() = default;

void BorderWindow::make_window(bool translucent) {
  translucent_ = translucent;
  view_ = std::make_unique<BorderView>(translucent);
  sys::port().own_window_ignores_input(own());
}

Wid BorderWindow::own() const { return native_id(*view_); }

QWidget* BorderWindow::widget() const { return view_.get(); }

void BorderWindow::fade_to(double opacity, int ms) {
  fade_.stop();
  if (ms <= 0 || !translucent_ || sys::port().reduce_motion()) {
    view_->setWindowOpacity(opacity);
    if (opacity == 0) view_->hide();
    return;
  }
  fade_.setStartValue(view_->windowOpacity());
  fade_.setEndValue(opacity);
  fade_.setDuration(ms);
  fade_.start();
}

void BorderWindow::order_out() {
  visible_ = false;
  fade_.stop();
  view_->hide();
}

void BorderWindow::fade_out(int ms) {
  if (!visible_) return;
  visible_ = false;
  fade_to(0, ms);
}

void BorderWindow::show(const std::optional<WindowInfo>& info, const Settings& settings) {
  const std::vector<Rect> usable = usable_regions();
  if (!info || usable.empty()) return order_out();
  bool fresh = !(visible_ && target_) || info->wid != *target_;
  if (const bool composited = sys::port().compositing(); composited != translucent_) {
    make_window(composited);  // a compositing manager came or went
    fresh = true;
  }
  target_ = info->wid;
  visible_ = true;

  const Private& p = P();
  const sys::Cid cid = p.CGSMainConnectionID();
  Rect b;
  if (!(p.SLSGetWindowBounds(cid, info->wid, b) == 0 && b.w > 0 && b.h > 0)) b = info->bounds;
  bounds_ = b;

  if (!radius_ || radius_->wid != info->wid || radius_->pid != info->pid || radius_->w != b.w || radius_->h != b.h) {
    std::optional<double> r = ws::corner_radius(info->wid);
    if (!r) r = sys::port().frame_corner_radius(info->wid);
    radius_ = Radius{info->wid, info->pid, b.w, b.h, r.value_or(DEFAULT_RADIUS)};
  }

  const bool glow = settings.borderGlow && translucent_;
  view_->set_look({geometry(b, usable, settings.borderWidth, glow), radius_->radius, settings.borderWidth,
                   stroke_color(settings), glow});

  if (!fresh) {
    fade_.stop();
    if (translucent_) view_->setWindowOpacity(1);
    if (view_->isVisible()) return sys::port().own_window_below(own(), info->wid);
    view_->show();
    return settle_shown(*view_, info->wid);
  }
  view_->setWindowOpacity(translucent_ ? 0 : 1);
  view_->show();
  settle_shown(*view_, info->wid);
  const Wid own = this->own();
  if (p.spaces) {
    const std::optional<sys::Value> spaces =
        p.spaces->SLSCopySpacesForWindows(cid, SPACES_ALL, sys::Value(sys::Array{sys::Value(int64_t(info->wid))}));
    const sys::Array* list = spaces ? spaces->array() : nullptr;
    const sys::Number* first = list && !list->empty() ? list->front().number() : nullptr;
    if (first) {
      p.spaces->SLSMoveWindowsToManagedSpace(cid, sys::Value(sys::Array{sys::Value(int64_t(own))}),
                                             static_cast<SpaceId>(first->as_double()));
      p.spaces->SLSSetWindowTags(cid, own, SPACE_TAGS, 64);
    }
  }
  fade_to(1, settings.borderFadeMs);
}

void BorderWindow::watch(const std::vector<Wid>& wids) {
  if (wids == watched_) return;
  const Private& p = P();
  p.SLSRequestNotificationsForWindows(p.CGSMainConnectionID(), wids);
  watched_ = wids;
}

}  // namespace mirvex::border
