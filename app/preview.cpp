#include "app/preview.h"
#include "app/native_id.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QThread>
#include <cmath>

#include "sys/port.h"

namespace mirvex {

namespace {

using std::chrono::milliseconds;

// The panel's spring: mass 1, stiffness 260, damping 24 (under-damped, ζ ≈ 0.74).
constexpr double STIFFNESS = 260, DAMPING = 24;
constexpr double SETTLE_SECONDS = 0.45;  // within 0.2 % of the target by then

double spring(double progress) {
  const double t = progress * SETTLE_SECONDS;
  const double w0 = std::sqrt(STIFFNESS), zeta = DAMPING / (2 * w0), wd = w0 * std::sqrt(1 - zeta * zeta);
  return 1 - std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
}

}  // namespace

QEasingCurve spring_curve() {
  QEasingCurve c;
  c.setCustomType(spring);
  return c;
}

milliseconds spring_duration() { return milliseconds(std::lround(SETTLE_SECONDS * 1000)); }

PreviewWindow::PreviewWindow(Fill fill) : fill_(fill) {
  // Override-redirect (a tool tip on X11): on every desktop, never managed; with the flags
  // below it never takes focus and lets every click through to what lies beneath.
  setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                 Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground, fill == Fill::Frame);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setObjectName(fill == Fill::Frame ? "mirvex-preview" : "mirvex-preview-cover");
  setWindowTitle(fill == Fill::Frame ? "mirvex preview" : "mirvex preview cover");
  winId();  // the native window now, after the attributes that choose its visual
  QObject::connect(&alpha_anim, &QVariantAnimation::valueChanged,
                   [this](const QVariant& v) { setWindowOpacity(v.toDouble()); });
  QObject::connect(&scale_anim, &QVariantAnimation::valueChanged, [this](const QVariant& v) {
    scale = v.toDouble();
    update();
  });
}

void PreviewWindow::fade(double to, milliseconds ms, std::function<void()> done) {
  alpha_anim.stop();
  QObject::disconnect(&alpha_anim, &QVariantAnimation::finished, nullptr, nullptr);
  if (ms.count() <= 0) {
    setWindowOpacity(to);
    if (done) done();
    return;
  }
  alpha_anim.setStartValue(windowOpacity());
  alpha_anim.setEndValue(to);
  alpha_anim.setDuration(int(ms.count()));
  if (done) QObject::connect(&alpha_anim, &QVariantAnimation::finished, [done] { done(); });
  alpha_anim.start();
}

void PreviewWindow::scale_from(double from, double to, bool animate) {
  scale_anim.stop();
  if (!animate) {
    scale = to;
    update();
    return;
  }
  scale_anim.setStartValue(from);
  scale_anim.setEndValue(to);
  scale_anim.setDuration(int(spring_duration().count()));
  scale_anim.setEasingCurve(spring_curve());
  scale = from;
  scale_anim.start();
}

void PreviewWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (fill_ == Fill::Cover) {
    p.fillRect(rect(), Qt::black);
    if (image.isNull()) return;
    // Fill the screen, keeping the picture's proportions (cropping the overflow).
    const QSizeF fit = QSizeF(image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit), image);
    return;
  }
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(rect(), Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const QPointF centre = QRectF(rect()).center();
  p.translate(centre);
  p.scale(scale, scale);
  p.translate(-centre);
  const QRectF inner = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
  if (!image.isNull()) {
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(inner, radius, radius);
    p.setClipPath(clip);
    p.setOpacity(image_alpha);
    p.drawImage(inner, image);
    p.restore();
  }
  if (outline.isValid() && margin > 0) {
    // The focus border's band: `margin` wide, just outside the window's rounded edge.
    QPainterPath band;
    band.addRoundedRect(QRectF(rect()), radius + margin, radius + margin);
    QPainterPath hole;
    hole.addRoundedRect(inner, radius, radius);
    p.fillPath(band.subtracted(hole), outline);
  }
}

Preview::Preview() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) sys::stop("Preview must be created on the main thread");
  for (auto& s : slots_) s = std::make_unique<PreviewWindow>(PreviewWindow::Fill::Frame);
  alive_ = std::make_shared<int>(0);
}

Preview::~Preview() = default;

void Preview::after(milliseconds delay, std::function<void(Preview&)> step) {
  sys::main_queue().post_after(delay, [alive = std::weak_ptr<int>(alive_), this, step = std::move(step)] {
    if (alive.lock()) step(*this);
  });
}

void Preview::keep_below_panel(PreviewWindow& w) {
  if (!platform_.order_below || !platform_.panel_window) return;
  if (const std::optional<Wid> panel = platform_.panel_window()) platform_.order_below(native_id(w), *panel);
}

void Preview::show(const QImage& image, Wid wid, const Rect& frame, const Settings& settings) {
  const bool fresh = !shown_ || wid_ != wid;
  if (fresh) {
    PreviewWindow& old = *slots_[front_];
    if (old.isVisible()) old.fade(0, timed(PREVIEW_SWITCH_FADE), [&old] { old.hide(); });
    front_ ^= 1;
    ++generation_;
  }
  shown_ = true;
  wid_ = wid;
  PreviewWindow& s = *slots_[front_];
  const double m = settings.borderWidth;
  s.margin = m;
  s.image = image;
  s.image_alpha = settings.previewOpacityPct / 100.0;
  s.radius = (platform_.corner_radius ? platform_.corner_radius(wid) : std::nullopt).value_or(10);
  const std::optional<Color> c = parse_color(settings.borderColor);
  s.outline = c ? QColor::fromRgbF(float(c->r), float(c->g), float(c->b), float(c->a))
                : QGuiApplication::palette().color(QPalette::Highlight);
  s.setGeometry(QRectF(frame.x - m, frame.y - m, frame.w + 2 * m, frame.h + 2 * m).toAlignedRect());
  s.update();
  if (fresh) {
    s.fade(0, milliseconds(0));
    s.show();
    keep_below_panel(s);
    s.fade(1, timed(PREVIEW_FADE_IN));
    s.scale_from(motion() ? PREVIEW_SCALE_FROM : PREVIEW_SCALE, PREVIEW_SCALE, motion());
  }
  if (!covering_) cover(settings);
}

void Preview::cover(const Settings& settings) {
  covering_ = true;
  const std::vector<sys::Screen> screens = platform_.screens ? platform_.screens() : std::vector<sys::Screen>{};
  if (screens.empty()) return;
  const double first_h = screens.front().frame.h;
  const double alpha = settings.previewCoverPct / 100.0 * 0.99;
  for (size_t i = 0; i < screens.size(); ++i) {
    if (i == covers_.size()) covers_.push_back(std::make_unique<PreviewWindow>(PreviewWindow::Fill::Cover));
    PreviewWindow& w = *covers_[i];
    const sys::Screen& sc = screens[i];
    // Screen space (bottom-left origin) to the global top-left space windows are placed in.
    w.setGeometry(QRectF(sc.frame.x, first_h - sc.frame.y - sc.frame.h, sc.frame.w, sc.frame.h).toAlignedRect());
    if (desktop_allowed_ && platform_.request_desktop) {
      platform_.request_desktop(sc.id, sc.scale,
                                [alive = std::weak_ptr<int>(alive_), this, i, generation = generation_](QImage img) {
                                  if (!alive.lock() || generation != generation_ || i >= covers_.size()) return;
                                  covers_[i]->image = std::move(img);
                                  covers_[i]->update();
                                });
    }
    // An opacity the server cannot draw would leave a transparent cover opaque: a cover that
    // should not show is then kept off screen.
    if (!w.isVisible() && (alpha > 0 || composited())) {
      w.fade(0, milliseconds(0));
      w.show();
      keep_below(w, *slots_[front_]);
    }
    w.fade(alpha, timed(PREVIEW_FADE_IN));
  }
}

void Preview::keep_below(PreviewWindow& w, PreviewWindow& above) {
  if (platform_.order_below) platform_.order_below(native_id(w), native_id(above));
}

void Preview::blank() {
  if (!shown_) return;
  shown_ = false;
  const uint64_t generation = ++generation_;
  after(PREVIEW_BLANK_DELAY, [generation](Preview& p) {
    if (p.generation_ != generation) return;
    PreviewWindow& s = *p.slots_[p.front_];
    s.fade(0, p.timed(PREVIEW_FADE_IN), [&s] { s.hide(); });
  });
}

void Preview::release() {
  if (!(covering_ || shown_)) return;
  // Without motion there is no lift to wait for; left up, the preview would stay on screen.
  if (!motion()) return hide();
  shown_ = covering_ = false;
  const uint64_t generation = ++generation_;
  lifting_ = true;
  PreviewWindow& s = *slots_[front_];
  s.scale_from(s.scale, 1.0, true);
  after(PREVIEW_LIFT_DELAY, [generation](Preview& p) { p.lift(generation); });
}

void Preview::landed() {
  if (lifting_) lift(generation_);
}

void Preview::lift(uint64_t generation) {
  if (generation != generation_ || !lifting_) return;
  lifting_ = false;
  for (auto& c : covers_) c->fade(0, timed(PREVIEW_COVER_LIFT));
  after(PREVIEW_SLOT_LIFT_DELAY, [generation](Preview& p) {
    if (p.generation_ != generation) return;
    for (auto& s : p.slots_) s->fade(0, p.timed(PREVIEW_SLOT_LIFT));
  });
  after(PREVIEW_ORDER_OUT, [generation](Preview& p) {
    if (p.generation_ == generation) p.order_out_all();
  });
}

void Preview::hide() {
  ++generation_;
  shown_ = covering_ = lifting_ = false;
  if (platform_.forget_desktop) platform_.forget_desktop();
  order_out_all();
}

void Preview::order_out_all() {
  for (auto& c : covers_) {
    c->alpha_anim.stop();
    c->image = QImage();
    c->hide();
  }
  for (auto& s : slots_) {
    s->alpha_anim.stop();
    s->scale_anim.stop();
    s->image = QImage();
    s->hide();
  }
}

}  // namespace mirvex
