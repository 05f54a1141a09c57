// The switcher panel: a frameless, always-on-top window that never takes keyboard focus and
// draws the session's rows (titles, app icons or thumbnails) from the pure layout, with the
// selection highlight, hover box, status chips, Space labels, Dock badges, hints and search
// row. Its rows view turns clicks, hovering and the scroll wheel into callbacks. Main thread
// only; the keyboard stays with the event tap and the switcher, which drive it.
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/panel_motion.h"
#include "core/panel_layout.h"
#include "core/settings.h"
#include "sys/port.h"

namespace mirvex {

// A display record with its images.
struct PanelItem {
  PanelRow row;
  QImage icon;     // the app icon; null draws a placeholder from the app's initial
  QImage profile;  // browser profile picture; null for none
  QImage image;    // the window image (thumbnail); null until captured
  // What the row stands for across shows (a window, an app without windows); 0 for none. When
  // the list changes under the open panel, a row whose key it showed before slides from there.
  uint64_t key = 0;
};

class Panel;

// The font for numbers that must not shift: `f` when its ten digits share one advance, else
// the system's fixed-pitch font at the same pixel size and weight.
QFont monospaced_digits(const QFont& f);

// The view that hosts the rows: its own scroll origin, the mouse handling, and the hover and
// selection state the mouse needs. Coordinates below are the rows' (flipped, y downwards):
// the widget's plus the scroll origin.
class RowsView : public QWidget {
 public:
  RowsView(QWidget* parent, Panel& panel);

  std::function<void(size_t)> on_click;
  std::function<void(size_t)> on_hover;
  std::function<void(int)> on_scroll;  // -1 towards the top, +1 towards the bottom

  bool interactive = false;  // true only while the panel is shown
  bool hover_selects = false;
  bool scroll_selects = false;
  bool hover_highlight = true;
  std::optional<size_t> hovered;
  QPointF origin;

  std::optional<size_t> item_at(QPointF rows_point) const;
  void clear_hover();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  void point(std::optional<size_t> index);
  Panel& panel_;
  double wheel_ = 0;  // the fraction of a step kept between wheel events
};

class Panel {
 public:
  // Stops the program with "Panel must be created on the main thread" anywhere else.
  Panel();
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  // `look.extra`, when set, must hold a `Rect`: the visible frame of the screen the session
  // chose (top-left origin). Without it the primary screen is used; with neither, nothing is
  // laid out.
  void show(std::vector<PanelItem> entries, size_t selected, const Look& look);
  void render(std::vector<PanelItem> entries, size_t selected, const Look& look);
  void warm(std::vector<PanelItem> entries, const Look& look);
  void hide();
  void select(size_t index);
  // Select with motion: the highlight and the scroll glide when the look and motion allow.
  void glide_to(size_t index);
  void set_search(std::optional<std::string> text);
  void set_badges(const std::map<std::string, std::string>& badges);
  void update_thumb(size_t index, QImage image);
  void click(size_t index);
  // Moves the window so its bottom-left corner sits 40 points inside the primary screen's
  // available area; returns the window's frame grown by 30 points on every side (global
  // top-left coordinates), the region a live screenshot takes.
  QRect to_corner();

  // Where the system's reduce-motion setting is read, at each use (the application passes the
  // port's); with it on, frames and alphas are set without animation. Off by default.
  void set_reduce_motion(std::function<bool()> source) { reduce_motion_ = std::move(source); }
  // Where to ask, at each layout, whether translucent windows are composited (the application
  // passes the port's). Without compositing the window's rounded shape is cut with a mask, so
  // its clear corners do not show black. Composited by default.
  void set_compositing(std::function<bool()> source) { compositing_ = std::move(source); }
  // Where the first frame goes before the map (the application passes the port's
  // `own_window_frame` and `own_window_frame_clear`): `give` makes the image the background of
  // the native window, not mapped yet, and answers whether it did; `clear` sets it back to
  // none once the window is mapped. Without them, or refused, the panel paints right after
  // the map instead (present). Where `pixels` lends memory the server reads in place (the
  // port's `own_window_frame_pixels`), the frame is drawn there and handed over with `lent`
  // (`own_window_frame_lent`), without a copy.
  struct MapFrame {
    std::function<bool(Wid, const sys::Image&)> give;
    std::function<void(Wid)> clear;
    std::function<uint32_t*(Wid, int, int)> pixels;
    std::function<bool(Wid, int, int)> lent;
  };
  void set_map_frame(MapFrame hooks) { map_frame_ = std::move(hooks); }
  // Where the glass comes from (the application passes the port's): `blur` asks the window
  // manager to blur what lies behind the given region of the window (device pixels; empty
  // stops it) and answers whether it does; `tint` reads the system-wide glass tint preference.
  // The glass is drawn only where the look asks for it, windows are composited and the
  // backdrop is blurred; otherwise the classic material, opaque without compositing.
  struct Glass {
    std::function<bool(Wid, const std::vector<Rect>&)> blur;
    std::function<std::optional<double>()> tint;
  };
  void set_glass(Glass hooks) { glass_hooks_ = std::move(hooks); }
  bool glass() const { return glass_on_; }

  bool shown() const { return shown_; }
  // Every animation tick the panel has taken (none while reduce motion is on).
  uint64_t motion_ticks() const { return motion_->ticks(); }
  const PanelMotion& motion_state() const { return *motion_; }
  uint64_t generation() const { return generation_; }
  // Bytes of drawn pieces kept for the next summon.
  size_t cached_bytes() const { return cache_bytes_; }
  size_t selected() const { return selected_; }
  std::optional<QRectF> highlight() const;
  const PanelFrames& frames() const { return frames_; }
  const std::vector<PanelRow>& rows() const { return rows_; }
  QWidget* window() const { return window_.get(); }
  RowsView* rows_view() const { return rows_view_; }

 private:
  friend class RowsView;
  friend class PanelWindow;
  struct Images {
    QImage icon, profile, image;
    uint64_t key = 0;
  };

  bool motion() const { return !(reduce_motion_ && reduce_motion_()); }
  void take(std::vector<PanelItem> entries);
  // Draws and flushes the first frame of a window just mapped.
  void present();
  // Where the platform allows, gives the native window its first frame before the map (the
  // server draws it as part of the map); settle_frame then brings Qt's state in step after.
  bool give_frame();
  void settle_frame();
  sys::Image frame_;  // the first frame's pixels, kept for the next show
  // Forgets the session's rows, images and search text.
  void drop();
  // Orders the window out now if it is fading out, and forgets what it showed.
  void end_fade();
  void layout();
  void scroll_to(QPointF origin, bool animate);
  QFont font(double points, bool bold = false) const;
  QFont digits_font(double points) const;  // bold, monospaced digits
  TextSize measure(std::string_view text, double points) const;
  bool dark() const;

  void paint_window(QPainter& p);
  void paint_rows(QPainter& p, QSize size, const QRect& dirty);
  void paint_list(QPainter& p, const QRectF& area);  // `area` in the view's coordinates
  void paint_item(QPainter& p, size_t i);
  void paint_icon(QPainter& p, size_t i, const QRectF& r);
  void paint_box_label(QPainter& p, const BoxLabel& l, const QColor& fill, const QColor& border, const QColor& text,
                       const QFont& f);

  std::unique_ptr<QWidget> window_;
  RowsView* rows_view_ = nullptr;  // owned by the window
  std::vector<PanelRow> rows_;
  std::vector<Images> images_;
  size_t selected_ = 0;
  std::optional<Look> look_;
  std::optional<std::string> search_;
  PanelFrames frames_;
  bool shown_ = false;
  // Until when the exposes of the last map find its frame already drawn (see present).
  std::optional<std::chrono::steady_clock::time_point> presented_;
  bool fading_ = false;  // hidden, but still on screen fading out with the last session's rows
  uint64_t generation_ = 0;
  std::function<bool()> reduce_motion_;
  std::function<bool()> compositing_;
  MapFrame map_frame_;
  Glass glass_hooks_;
  bool composited_ = true;
  bool glass_on_ = false;     // the backdrop is blurred and the glass fill drawn
  bool blur_asked_ = false;   // a blur region is set on the window
  double glass_tint_ = 0.66;  // the tint preference at the last layout
  // Applies the look's glass to the window at a layout (app/panel_glass.cpp).
  void apply_glass();
  // Follows the glass tint preference while the panel is shown with the glass (`render`
  // retunes 100 ms after a live relayout): the fill moves a fifth of the way per frame.
  void retune_glass(uint64_t generation);
  // The window's background: the glass fill or the classic material's colour.
  QColor material(const QColor& classic) const;
  // What moves while the list itself stays (the highlight with its shadow, swelling icons, the
  // name under the selection), in the rows view's coordinates; and where it was last
  // repainted. A motion tick repaints both, not the whole list (app/panel_damage.cpp).
  QRegion motion_region() const;
  QRegion item_region(size_t i) const;
  void repaint_motion();
  QRegion motion_painted_;
  // The pointer moved from item `was` to `now`: with swell and motion, the icon it left
  // shrinks back and the one it reached grows (the selected one stays swollen).
  void swell_hover(std::optional<size_t> was, std::optional<size_t> now);
  // Moves the selection; `repaint_all` false leaves the rows view's repaint to the caller.
  void select_at(size_t index, bool repaint_all);
  bool highlight_on_ = false;
  QRectF highlight_;  // where the highlight rests; while it glides, the spring has it
  QVariantAnimation scroll_anim_, alpha_anim_;
  std::unique_ptr<PanelMotion> motion_;
  // The name under item `i` in the AppIcons style and where it is drawn.
  std::pair<QString, QRectF> name_label(size_t i) const;
  // The slide of a list that changed under the open panel (app/panel_slide.cpp): where the
  // window was and where each keyed row was drawn (window coordinates) when the change came.
  // The rows that stay and the window move from there to their current frames.
  struct Slide {
    QRectF window, scroll;
    std::unordered_map<uint64_t, QRectF> rows;
  };
  std::optional<Slide> slide_;
  QRectF window_now_;  // where the window is while it slides (screen coordinates)
  // Where everything is drawn now, before the list changes.
  Slide drawn_now() const;
  void start_slide(Slide from);
  // Places the window and the rows view where the slide has them (the final frames once it
  // rests) and asks for a whole repaint.
  void place_slide();
  // Maps item `i`'s frame in the rows view to where the slide draws it; identity at rest.
  QTransform slide_transform(size_t i) const;
  // Cuts the window's rounded shape where translucency is not composited.
  void shape_window(QSizeF size);
  mutable std::map<std::pair<double, bool>, QFont> fonts_;
  mutable std::map<double, QFont> digit_fonts_;
  mutable std::unordered_map<std::string, TextSize> measured_;  // by font size and text
  // Drawn pieces kept as device-pixel images across summons: the same apps, cached thumbnails
  // and row sizes come back every time, so a show copies them instead of scaling images and
  // rasterising rounded shapes again. Kept while in use: a hide drops what the session that
  // ended (and the warm-up before it) did not draw, the pieces of windows that went and of
  // thumbnails since replaced, which would otherwise pile up for as long as the program runs.
  // Bounded by bytes too; when full it empties and refills.
  struct Piece {
    QImage image;
    uint64_t drawn = 0;  // the generation that last drew it
  };
  std::unordered_map<std::string, Piece> cache_;
  size_t cache_bytes_ = 0;
  QImage cached(const std::string& key, const std::function<QImage()>& make);
  void prune_cache();
  // `src` scaled to `px` device pixels, aspect kept, corners rounded by `radius` pixels.
  QImage scaled(const QImage& src, QSize px, double radius = 0);
  // What `draw` paints inside `r` (the painter's coordinates, plus a pixel of fringe), drawn
  // once into an image at the same sub-pixel phase and copied 1:1 afterwards. `key` names
  // everything the drawing depends on besides `r`'s size and the painter's scale. Blending
  // one drawing operation's result through a transparent image gives the same pixels as
  // drawing it in place, so each overlapping operation gets its own piece (thin strokes, which
  // may blend a pixel twice, are drawn in place). Something `Moving` (the gliding highlight),
  // or a piece of the `List` while the list moves, changes phase every frame and is drawn in
  // place; what is `Still` (the window's material) stays put whatever the list does.
  enum class Phase : uint8_t { List, Moving, Still };
  void piece(QPainter& p, std::string_view key, const QRectF& r, const std::function<void(QPainter&)>& draw,
             Phase kind = Phase::List);
  void fill_rounded(QPainter& p, const QRectF& r, double radius, const QColor& color, bool moving = false);
  void draw_image(QPainter& p, const QRectF& r, const QImage& img, std::string_view key);
  // Elided texts by font size, mode and width: eliding shapes the whole text.
  std::unordered_map<std::string, QString> elided_;
  QString elided(const QString& text, double points, Qt::TextElideMode mode, double width);
};

}  // namespace mirvex
