// The large preview: an image of the selected window at the window's own place, framed by the
// focus border's outline, in one of two slots that cross-fade as the selection moves; and,
// behind it, one cover per screen filled with the screen's desktop, so everything else is
// dimmed. Every window here is click-through, never takes focus and stays below the panel.
// The summon shell decides when to show, blank, release or hide it (app/thumbs: show_preview).
// Main thread only.
#pragma once

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/settings.h"
#include "sys/port.h"

namespace mirvex {

inline constexpr auto PREVIEW_SWITCH_FADE = std::chrono::milliseconds(360);
inline constexpr auto PREVIEW_FADE_IN = std::chrono::milliseconds(180);
inline constexpr auto PREVIEW_BLANK_DELAY = std::chrono::milliseconds(300);
inline constexpr auto PREVIEW_LIFT_DELAY = std::chrono::milliseconds(400);
inline constexpr auto PREVIEW_COVER_LIFT = std::chrono::milliseconds(300);
inline constexpr auto PREVIEW_SLOT_LIFT_DELAY = std::chrono::milliseconds(120);
inline constexpr auto PREVIEW_SLOT_LIFT = std::chrono::milliseconds(250);
inline constexpr auto PREVIEW_ORDER_OUT = std::chrono::milliseconds(450);
inline constexpr double PREVIEW_SCALE = 0.94, PREVIEW_SCALE_FROM = 0.89;

// The damped spring of the panel's motion (mass 1, stiffness 260, damping 24) as an easing
// curve over its settling time.
QEasingCurve spring_curve();
std::chrono::milliseconds spring_duration();

// One borderless, click-through window that draws an image (and, for a slot, the outline).
class PreviewWindow : public QWidget {
 public:
  enum class Fill { Frame, Cover };
  explicit PreviewWindow(Fill fill);

  QImage image;
  double margin = 0;       // the outline's width round the image (slots)
  double image_alpha = 1;  // previewOpacityPct / 100
  double radius = 10;      // the window's corner radius
  QColor outline;          // invalid: no outline
  double scale = 1;        // the content scaled round its centre
  QVariantAnimation alpha_anim, scale_anim;

  // Fades the window's opacity to `to` over `ms` (at once for 0), then runs `done`.
  void fade(double to, std::chrono::milliseconds ms, std::function<void()> done = {});
  void scale_from(double from, double to, bool animate);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Fill fill_;
};

class Preview {
 public:
  // What the preview asks of the platform; the application passes the port's.
  struct Platform {
    std::function<bool()> reduce_motion;
    std::function<bool()> compositing;  // without it a window's opacity is not drawn
    std::function<std::vector<sys::Screen>()> screens;
    std::function<std::optional<double>(Wid)> corner_radius;
    // Asks for a display's desktop at a scale; the callback may never come.
    std::function<void(uint32_t display, double scale, std::function<void(QImage)>)> request_desktop;
    std::function<void()> forget_desktop;
    // Keeps one of our windows directly below another (the panel, or the front slot).
    std::function<void(Wid own, Wid above)> order_below;
    std::function<std::optional<Wid>()> panel_window;
  };

  // Stops the program with "Preview must be created on the main thread" anywhere else.
  Preview();
  ~Preview();
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

  void set_platform(Platform p) { platform_ = std::move(p); }
  // Whether the covers may capture the desktop (screen recording is allowed); black otherwise.
  void set_desktop_allowed(bool allowed) { desktop_allowed_ = allowed; }

  // Shows `image` over window `wid`, whose frame is in global top-left coordinates.
  void show(const QImage& image, Wid wid, const Rect& frame, const Settings& settings);
  // The selection has no image: what is shown fades out shortly after, unless shown again.
  void blank();
  // The switch is being committed: the image grows to the window's size and lifts away (with
  // reduce motion: removed at once).
  void release();
  // The committed window is in front: lift now.
  void landed();
  // Removes everything at once.
  void hide();

  bool shown() const { return shown_; }
  std::optional<Wid> showing() const { return shown_ ? std::optional<Wid>(wid_) : std::nullopt; }
  bool covering() const { return covering_; }
  bool lifting() const { return lifting_; }
  uint64_t generation() const { return generation_; }
  size_t front() const { return front_; }
  PreviewWindow& slot(size_t i) const { return *slots_[i]; }
  const std::vector<std::unique_ptr<PreviewWindow>>& covers() const { return covers_; }

 private:
  bool motion() const { return !(platform_.reduce_motion && platform_.reduce_motion()); }
  bool composited() const { return !platform_.compositing || platform_.compositing(); }
  std::chrono::milliseconds timed(std::chrono::milliseconds ms) const { return motion() ? ms : ms.zero(); }
  void cover(const Settings& settings);
  void lift(uint64_t generation);
  void order_out_all();
  // Runs `step` on the main queue after `delay`, if the preview still exists.
  void after(std::chrono::milliseconds delay, std::function<void(Preview&)> step);
  void keep_below_panel(PreviewWindow& w);
  void keep_below(PreviewWindow& w, PreviewWindow& above);

  Platform platform_;
  std::array<std::unique_ptr<PreviewWindow>, 2> slots_;
  std::vector<std::unique_ptr<PreviewWindow>> covers_;
  size_t front_ = 0;
  bool shown_ = false, covering_ = false, lifting_ = false, desktop_allowed_ = false;
  Wid wid_ = 0;
  uint64_t generation_ = 0;
  std::shared_ptr<int> alive_;  // delayed steps hold it weakly
};

}  // namespace mirvex
