// The switcher panel's motion over Qt's animation framework: the staggered appearance of the
// content and its items, the highlight's spring glide, the icon swell, the name cross-fade and
// the slide of a list that changed under the open panel. One animation with no end ticks on the
// main thread with Qt's animation timer while any of them runs, and stops when all have come to
// rest, so input is never blocked and nothing ticks at rest. The arithmetic is core/motion; this keeps the state and
// the time. Main thread only; the panel asks the system's reduce-motion setting before starting any.
#pragma once

#include <QAbstractAnimation>
#include <QRectF>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/motion.h"

namespace mirvex {

class PanelMotion {
 public:
  // `changed` runs on each tick that moved something, for the panel to repaint.
  explicit PanelMotion(std::function<void()> changed);
  ~PanelMotion();
  PanelMotion(const PanelMotion&) = delete;
  PanelMotion& operator=(const PanelMotion&) = delete;

  // Seconds on the monotonic clock.
  static double now();
  // Every tick any motion of this panel has taken, for tests and diagnostics.
  uint64_t ticks() const { return ticks_; }
  // Counts a tick of an animation the panel runs itself (fades, scrolling).
  void count_tick() { ++ticks_; }
  bool running() const;
  // Brings everything to rest at once.
  void stop();

  // The appearance of a panel coming on screen with `count` items; `welcome` is the slower
  // variant while the first-run window is up.
  void appear(size_t count, bool welcome);
  bool appearing() const { return appear_.has_value(); }
  motion::Appear content() const;
  motion::Appear item(size_t index) const;

  // Records a glide now and answers the tempo factor.
  double tempo() { return tempo_.glide(now()); }
  double tau() const { return tempo_.tau; }
  // The highlight glides from `from` (or from where a running glide is) to `to`.
  void glide(const QRectF& from, const QRectF& to, bool calm);
  bool gliding() const { return spring_.running; }
  // The highlight lands where it is going (the layout changed under it).
  void stop_glide();
  QRectF highlight() const;

  // Icon swell: item `shrink` (if any) goes back to 1 and item `grow` to `scale` after a delay
  // of 0.1 τ, each on its spring from where it is now.
  void swell_to(std::optional<size_t> shrink, std::optional<size_t> grow, double scale, double tau);
  // The item's scale: where its swell is, or `at_rest` when it is not swelling.
  double scale(size_t index, double at_rest) const;
  bool swelling() const { return !swells_.empty(); }
  // The items whose swell is under way.
  std::vector<size_t> swelling_items() const;

  // The name label's cross-fade: the old text at its frame fades out over 0.2 τ while the new
  // one fades in over 0.25 τ.
  void name_fade(QString old_text, QRectF old_frame, double tau);
  struct FadingName {
    QString text;
    QRectF frame;
    double alpha;
  };
  std::optional<FadingName> fading_name() const;
  double name_alpha() const;

  // The list changed under the open panel: its rows and window slide to their new frames.
  void slide();
  bool sliding() const { return slide_.has_value(); }
  // How far the slide has come: 0 at the old frames, 1 at the new ones (and at rest).
  double slide_progress() const;

 private:
  class Ticker;
  struct Swell {
    size_t index;
    double from, to, start, delay, stiffness, damping, duration;
    double at(double t) const;
  };
  struct NameFade {
    QString text;
    QRectF frame;
    double start, out, in;  // durations of the fade-out and the fade-in
  };
  struct Appearing {
    double start;
    size_t count;
    bool welcome;
  };

  void run();
  bool tick();  // false once everything is at rest

  std::function<void()> changed_;
  std::unique_ptr<Ticker> ticker_;
  uint64_t ticks_ = 0;
  std::optional<Appearing> appear_;
  motion::Tempo tempo_;
  motion::Spring spring_;
  std::vector<Swell> swells_;
  std::optional<NameFade> name_;
  std::optional<double> slide_;  // when the slide began
};

}  // namespace mirvex
