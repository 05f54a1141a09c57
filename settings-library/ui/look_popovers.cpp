#include "ui/look_popovers.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "model/choices.h"
#include "model/pane_values.h"
#include "ui/pane_section.h"
#include "ui/region_view.h"
#include "ui/slider_row.h"
#include "ui/switch_button.h"

namespace mirvex::lib {

namespace {

constexpr int POPUP_MARGIN = 14, POPUP_WIDTH = 360, GAP = 6;
constexpr int SLIDER_ROW_WIDTH = 220;  // one width for every slider row, so their left ends line up

inline constexpr std::array<Choice, 3> TRUNCATION{
    {{0, "Cut at the start"}, {1, "Cut in the middle"}, {2, "Cut at the end"}}};
inline constexpr std::array<Choice, 3> APP_NAMES{{{0, "Hidden"}, {1, "Under the selection"}, {2, "Under every icon"}}};

struct Toggle {
  const char* title;
  const char* key;
};
constexpr std::array<Toggle, 8> ANIMATION{{{"Fade in", "fadeIn"},
                                           {"Rise in", "staggerIn"},
                                           {"Fade out", "fadeOut"},
                                           {"Glide between items", "glide"},
                                           {"Grow the selected icon", "swell"},
                                           {"Fade in names", "nameFade"},
                                           {"Slide rows when one closes", "closeSlide"},
                                           {"Fade the edges it scrolls past", "scrollFade"}}};
constexpr std::array<Toggle, 3> BADGES{{{"Dock unread counts", "dockBadges"},
                                        {"Minimized, hidden and full screen", "statusIcons"},
                                        {"Space numbers", "spaceLabels"}}};

std::string prefixed(std::optional<int> slot, std::string_view key) { return style_prefix(slot) + std::string(key); }

bool app_icons(std::optional<int> slot) { return std::string_view(style_prefix(slot)) == "appIcons"; }

// A pop-up that says when it goes, by whatever means (a click outside, Escape, close()), and
// then deletes itself.
class Popup : public QFrame {
 public:
  Popup(QWidget* owner, std::function<void()> on_gone) : QFrame(owner, Qt::Popup), gone(std::move(on_gone)) {
    setAttribute(Qt::WA_NoMouseReplay);  // the click on the button that closed it does not reopen it
  }
  std::function<void()> gone;

 protected:
  void hideEvent(QHideEvent* e) override {
    QFrame::hideEvent(e);
    if (gone) std::exchange(gone, nullptr)();
    deleteLater();
  }
};

}  // namespace

PanelPopover::PanelPopover(Store& store, std::optional<int> slot, QWidget* parent)
    : SettingsPane(Pane::Switcher, store, parent) {
  setObjectName("panel");
  PaneSection* panel = add_section({}, {});
  add_slider(panel, "Opacity", "opacityPct", 10, 100, 1, percent_text)->setFixedWidth(SLIDER_ROW_WIDTH);
  add_slider(panel, "Tint", "tint", -100, 100, 1, tint_text)->setFixedWidth(SLIDER_ROW_WIDTH);
  add_slider(panel, "Corner", "corner", 0, 40, 1, width_text)->setFixedWidth(SLIDER_ROW_WIDTH);
  add_slider(panel, "Width", prefixed(slot, "MaxWidthPct"), 30, 100, 1, percent_text)->setFixedWidth(SLIDER_ROW_WIDTH);
  add_switch(panel, "Liquid Glass", "liquidGlass");
  PaneSection* motion = add_section("Animation", {});
  for (const Toggle& t : ANIMATION) add_switch(motion, t.title, t.key);
}

ContentPopover::ContentPopover(Store& store, std::optional<int> slot, QWidget* parent)
    : SettingsPane(Pane::Switcher, store, parent) {
  setObjectName("content");
  PaneSection* items = add_section({}, {});
  add_menu(items, "Long titles", "truncation", TRUNCATION);
  if (app_icons(slot)) add_menu(items, "App names", "showTitles", APP_NAMES);
  PaneSection* badges = add_section("Badges", {});
  for (const Toggle& t : BADGES) add_switch(badges, t.title, t.key);
}

PreviewPopover::PreviewPopover(Store& store, std::optional<int> slot, QWidget* parent)
    : SettingsPane(Pane::Switcher, store, parent) {
  setObjectName("preview");
  PaneSection* preview = add_section({}, {});
  add_switch(preview, "Preview the selected window", "preview");
  if (std::string_view(style_prefix(slot)) == "titles") {
    SwitchButton* beside = add_switch(preview, "Inside the panel", "previewBeside");
    const auto follow = [this, beside] { beside->setEnabled(store_.flag("preview").get()); };
    follow();
    on_refresh(follow);
  }
  add_slider(preview, "Opacity", "previewOpacityPct", 10, 100, 1, percent_text)->setFixedWidth(SLIDER_ROW_WIDTH);
  add_slider(preview, "Hide other windows", "previewCoverPct", 0, 100, 1, percent_text)
      ->setFixedWidth(SLIDER_ROW_WIDTH);
}

PopoverButton::PopoverButton(const QString& title, const QString& help, std::function<Content()> make, QWidget* parent)
    : QToolButton(parent), make_(std::move(make)) {
  setText(title);
  setToolTip(help);
  setAccessibleName(title);
  setAccessibleDescription(help);
  setCheckable(true);  // drawn pressed while its pop-up is open
  connect(this, &QToolButton::clicked, this, [this] { popup_ ? close() : open(); });
}

PopoverButton::~PopoverButton() {
  if (!popup_) return;
  Store::shared().unobserve(observer_);
  static_cast<Popup*>(popup_)->gone = nullptr;  // this button is going as well
  delete popup_;
}

QFrame* PopoverButton::popup() const { return popup_; }

void PopoverButton::open() {
  close();
  const Content content = make_();
  popup_ = new Popup(this, [this] { forget(); });
  popup_->setObjectName("mirvex-look-popover-" + text().toLower());
  popup_->setAttribute(Qt::WA_WindowPropagation);  // the bar's palette and font
  popup_->setFrameShape(QFrame::StyledPanel);
  popup_->setAccessibleName(text());
  popup_->setWindowTitle("mirvex look " + text().toLower());
  auto* column = new QVBoxLayout(popup_);
  column->setContentsMargins(POPUP_MARGIN, POPUP_MARGIN, POPUP_MARGIN, POPUP_MARGIN);
  content.widget->setParent(popup_);
  column->addWidget(content.widget);
  popup_->setMinimumWidth(POPUP_WIDTH);
  popup_->adjustSize();
  observer_ = Store::shared().observe(content.refresh);

  // Under the bar, or over it when the screen's visible area ends first (the bar sits at the
  // bottom), lined up with the button and kept on the screen.
  const QRect visible = screen() ? screen()->availableGeometry() : QRect();
  const QRect bar = window()->frameGeometry();
  QRect r(QPoint(mapToGlobal(QPoint(0, 0)).x(), bar.bottom() + 1 + GAP), popup_->size());
  if (!visible.isEmpty()) {
    if (r.bottom() > visible.bottom()) r.moveBottom(bar.top() - 1 - GAP);
    if (r.top() < visible.top()) r.moveTop(visible.top());  // a short screen: over the bar, not off the top
    r.moveLeft(std::clamp(r.left(), visible.left(), std::max(visible.left(), visible.right() - r.width())));
  }
  popup_->move(r.topLeft());
  popup_->show();
  setChecked(true);
  if (QWidget* first = popup_->nextInFocusChain(); first && first != popup_) first->setFocus(Qt::PopupFocusReason);
}

void PopoverButton::close() {
  if (popup_) popup_->hide();  // forgets it
}

void PopoverButton::forget() {
  popup_ = nullptr;
  Store::shared().unobserve(std::exchange(observer_, 0));
  setChecked(false);
}

}  // namespace mirvex::lib
