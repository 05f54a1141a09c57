#include "app/panel_motion.h"

#include <algorithm>
#include <chrono>

namespace mirvex {

// An animation without an end: Qt's animation timer calls it once a frame while it runs.
class PanelMotion::Ticker : public QAbstractAnimation {
 public:
  explicit Ticker(PanelMotion& m) : m_(m) {}
  int duration() const override { return -1; }

 protected:
  void updateCurrentTime(int) override {
    if (!m_.tick()) stop();
  }

 private:
  PanelMotion& m_;
};

PanelMotion::PanelMotion(std::function<void()> changed)
    : changed_(std::move(changed)), ticker_(std::make_unique<Ticker>(*this)) {}

PanelMotion::~PanelMotion() { ticker_->stop(); }

double PanelMotion::now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool PanelMotion::running() const { return appear_ || spring_.running || !swells_.empty() || name_ || slide_; }

void PanelMotion::stop() {
  ticker_->stop();
  appear_.reset();
  stop_glide();
  swells_.clear();
  name_.reset();
  slide_.reset();
}

void PanelMotion::stop_glide() {
  spring_.running = false;
  for (motion::EdgeSpring& e : spring_.edges) e = {e.target, 0, e.target, 0, false};
}

void PanelMotion::run() {
  if (ticker_->state() != QAbstractAnimation::Running) ticker_->start();
}

bool PanelMotion::tick() {
  if (!running()) return false;
  ++ticks_;
  const double t = now();
  if (spring_.running) spring_.step(t);
  if (appear_ && t - appear_->start >= motion::appear_duration(appear_->count, appear_->welcome)) appear_.reset();
  std::erase_if(swells_, [t](const Swell& s) { return t >= s.start + s.delay + s.duration; });
  if (name_ && t >= name_->start + std::max(name_->out, name_->in)) name_.reset();
  if (slide_ && t - *slide_ >= motion::SLIDE_S) slide_.reset();
  changed_();  // the frame that lands everything is drawn too
  return running();
}

void PanelMotion::appear(size_t count, bool welcome) {
  appear_ = Appearing{now(), count, welcome};
  run();
}

motion::Appear PanelMotion::content() const {
  return appear_ ? motion::content_appear(now() - appear_->start, appear_->welcome) : motion::Appear{};
}

motion::Appear PanelMotion::item(size_t index) const {
  if (!appear_) return {};
  return motion::item_appear(index, appear_->count, now() - appear_->start, appear_->welcome);
}

void PanelMotion::glide(const QRectF& from, const QRectF& to, bool calm) {
  auto r = [](const QRectF& q) { return Rect{q.x(), q.y(), q.width(), q.height()}; };
  spring_.aim(r(from), r(to), tempo_.tau, tempo_.average, calm, now());
  run();
}

QRectF PanelMotion::highlight() const {
  const Rect f = spring_.frame();
  return QRectF(f.x, f.y, f.w, f.h);
}

double PanelMotion::Swell::at(double t) const {
  return from + (to - from) * motion::spring_at(t - start - delay, stiffness, damping);
}

void PanelMotion::swell_to(std::optional<size_t> shrink, std::optional<size_t> grow, double scale, double tau) {
  const double t = now();
  auto start = [&](size_t index, double to, bool growing, double delay) {
    // From where it is now, so a swell interrupted half-way carries on from there.
    const double from = this->scale(index, growing ? 1 : scale);
    std::erase_if(swells_, [&](const Swell& s) { return s.index == index; });
    if (from == to) return;
    const motion::SpringParams p = motion::swell_params(growing, tau);
    swells_.push_back(
        Swell{index, from, to, t, delay, p.stiffness, p.damping, motion::settling_duration(p.stiffness, p.damping)});
  };
  if (shrink) start(*shrink, 1, false, 0);
  if (grow) start(*grow, scale, true, 0.1 * tau);
  if (!swells_.empty()) run();
}

double PanelMotion::scale(size_t index, double at_rest) const {
  for (const Swell& s : swells_) {
    if (s.index == index) return s.at(now());
  }
  return at_rest;
}

std::vector<size_t> PanelMotion::swelling_items() const {
  std::vector<size_t> out;
  for (const Swell& s : swells_) out.push_back(s.index);
  return out;
}

void PanelMotion::name_fade(QString old_text, QRectF old_frame, double tau) {
  name_ = NameFade{std::move(old_text), old_frame, now(), 0.2 * tau, 0.25 * tau};
  run();
}

std::optional<PanelMotion::FadingName> PanelMotion::fading_name() const {
  if (!name_) return std::nullopt;
  const double k = std::clamp((now() - name_->start) / name_->out, 0.0, 1.0);
  if (k >= 1) return std::nullopt;
  return FadingName{name_->text, name_->frame, 1 - k};
}

double PanelMotion::name_alpha() const {
  if (!name_) return 1;
  return std::clamp((now() - name_->start) / name_->in, 0.0, 1.0);
}

void PanelMotion::slide() {
  slide_ = now();
  run();
}

double PanelMotion::slide_progress() const { return slide_ ? motion::slide_at(now() - *slide_) : 1; }

}  // namespace mirvex
