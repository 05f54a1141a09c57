// The look editor: the region over the program's switcher panel (ui/region_view) and the
// floating bar with the look's controls (ui/edit_bar). One at a time, owned by the controller
// from beginEditing to endEditing. On X11 the region is an override-redirect window covering
// the screen's visible area, stacked right below the bar and right above the panel; the bar is
// a tool window kept clear of the panel (at the bottom of the screen, or at the top when the
// panel sits there).
#pragma once

#include <QPointer>
#include <QRect>
#include <QVariantAnimation>
#include <functional>
#include <memory>
#include <optional>

class QScreen;
class QWidget;

namespace mirvex::lib {

class EditBar;
class RegionView;

inline constexpr int BAR_MARGIN = 32;     // between the bar and the screen's edge
inline constexpr int BAR_CLEARANCE = 16;  // kept between the bar and the panel
inline constexpr int BAR_FADE_OUT_MS = 120, BAR_FADE_IN_MS = 160;

class LookEditor {
 public:
  // `screen` null: the primary screen; no screen at all leaves the region empty and the bar
  // unplaced.
  LookEditor(QScreen* screen, std::optional<int> slot, std::function<void()> done,
             std::function<void(std::optional<int>)> pick);
  ~LookEditor();
  LookEditor(const LookEditor&) = delete;
  LookEditor& operator=(const LookEditor&) = delete;

  // Places the bar, shows the region without activating it, and gives the bar the keyboard.
  void show();
  // Stops following the panel and hides both windows.
  void close();
  void set_slot(std::optional<int> slot);
  // Where the bar goes (bottom, or top when the panel is in the way), set at once or with a
  // fade when it jumps.
  void place();

  RegionView& region() { return *region_; }
  QWidget& bar() { return *bar_; }
  QRect target() const { return target_; }

 private:
  void restack();

  QPointer<QScreen> screen_;
  std::unique_ptr<RegionView> region_;
  std::unique_ptr<QWidget> bar_;
  EditBar* edit_bar_ = nullptr;  // the bar's content, owned by it
  QRect target_;
  bool fading_ = false;
  QVariantAnimation fade_;
};

}  // namespace mirvex::lib
