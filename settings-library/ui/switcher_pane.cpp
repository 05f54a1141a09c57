#include "ui/switcher_pane.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/pane_values.h"
#include "ui/menu_row.h"
#include "ui/pane_section.h"
#include "ui/screen_recording_prompt.h"
#include "ui/shortcut_windows.h"
#include "ui/switch_button.h"
#include "ui/utf8.h"

namespace mirvex::lib {

namespace {

const QStringList SHORTCUT_WORDS{"Shortcut", "Hold",  "Press",     "Windows", "Show",       "Spaces",
                                 "Screens",  "Order", "Minimized", "Hidden",  "Full-screen"};

QPushButton* customize_button(const QString& accessible) {
  auto* b = new QPushButton("Customize…");
  b->setAccessibleName(accessible);
  return b;
}

}  // namespace

SwitcherPane::SwitcherPane(Store& store, QWidget* parent) : SettingsPane(Pane::Switcher, store, parent) {
  PaneSection* look = add_section({}, {"Look", "Customize", "Style", "Size", "Theme", "Keep thumbnails up to date"});
  {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel("Look", row));
    look_summary_ = secondary_label({}, row);
    texts->addWidget(look_summary_);
    line->addLayout(texts, 1);
    QPushButton* customize = customize_button("Customize the look");
    line->addWidget(customize);
    look->add_row(row);
    connect(customize, &QPushButton::clicked, this, [this] { emit editLook(-1); });
    const auto summary = [this] {
      const int64_t style = store_.integer("style").get();
      const std::string_view size_key = STYLE_SIZE_KEYS[static_cast<size_t>(std::clamp<int64_t>(style, 0, 2))];
      look_summary_->setText(qs(look_summary(style, store_.integer(size_key).get(), store_.integer("theme").get())));
    };
    summary();
    on_refresh(summary);
  }
  SwitchButton* capture = add_switch(look, "Keep thumbnails up to date", "backgroundCapture");
  capture->setToolTip("Captures windows in the background, so the switcher opens with fresh images.");
  prompt_ = new ScreenRecordingPrompt;
  look->add_row(prompt_);
  prompt_->hide();
  connect(prompt_, &ScreenRecordingPrompt::open, this, &SwitcherPane::openScreenRecording);

  PaneSection* where = add_section({}, {"Show on", "Screen", "Appear after", "Delay"});
  add_menu(where, "Show on", "showOn", SHOW_ON);
  add_slider(where, "Appear after", "delayMs", 0, 1000, 10, delay_text);

  PaneSection* release = add_section({}, {"Releasing the shortcut", "Move the pointer to the window it switches to"});
  add_menu(release, "Releasing the shortcut", "afterRelease", AFTER_RELEASE);
  add_switch(release, "Move the pointer to the window it switches to", "cursorFollows");

  build_shortcuts();
  on_refresh([this] {
    // An import or a reset can change how many shortcuts there are.
    if (store_.list("shortcuts").size() != shortcuts_.size()) build_shortcuts();
    for (const auto& f : shortcut_refreshers_) f();
    update_shortcut_texts();
  });
}

void SwitcherPane::set_screen_recording(bool granted) { prompt_->setVisible(!granted); }

QFrame* SwitcherPane::windows_popup(size_t index) {
  return index < shortcuts_.size() ? shortcuts_[index].popup : nullptr;
}

void SwitcherPane::build_shortcuts() {
  for (const Shortcut& s : shortcuts_) delete s.section;
  shortcuts_.clear();
  shortcut_sections_.clear();
  shortcut_refreshers_.clear();
  const size_t count = store_.list("shortcuts").size();
  for (size_t i = 0; i < count; ++i) {
    const QString number = QString::number(i + 1);
    PaneSection* section = add_section(i == 0 ? QString("Shortcuts") : QString(), SHORTCUT_WORDS);
    section->setObjectName("shortcut" + number);

    auto* keys = new QWidget;
    auto* line = new QHBoxLayout(keys);
    auto* on = new SwitchButton("Shortcut " + number, keys);
    Binding<bool> enabled = store_.field<bool>("shortcuts", i, "enabled", false);
    connect(on, &QAbstractButton::clicked, this, [enabled](bool v) { enabled.set(v); });
    auto* hold = new MenuRow("Hold, shortcut " + number, store_.field<int64_t>("shortcuts", i, "hold", 0), HOLD, keys);
    auto* press =
        new MenuRow("Press, shortcut " + number, store_.field<int64_t>("shortcuts", i, "key", 0), PRESS, keys);
    auto* hold_label = new QLabel("Hold", keys);
    hold_label->setBuddy(hold);
    auto* press_label = new QLabel("Press", keys);
    press_label->setBuddy(press);
    line->addWidget(on);
    line->addStretch(1);
    line->addWidget(hold_label);
    line->addWidget(hold);
    line->addSpacing(8);
    line->addWidget(press_label);
    line->addWidget(press);
    section->add_row(keys);

    auto* popup = new QFrame(section, Qt::Popup);
    popup->setAttribute(Qt::WA_WindowPropagation);  // the window's palette and font
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setAccessibleName("Windows and look, shortcut " + number);
    auto* popup_column = new QVBoxLayout(popup);
    popup_column->setContentsMargins(16, 14, 16, 14);
    auto* menus = new ShortcutWindows(store_, i, popup);
    popup_column->addWidget(menus);
    auto* windows = new QToolButton;
    windows->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    windows->setAutoRaise(true);
    windows->setAccessibleName("Windows and look, shortcut " + number);
    windows->setFocusPolicy(Qt::StrongFocus);
    QWidget* windows_row = section->add_control("Windows and look", windows, " ");
    auto* summary = windows_row->findChild<QLabel*>("caption");
    connect(windows, &QToolButton::clicked, this, [popup, windows, menus] {
      popup->adjustSize();
      popup->move(windows->mapToGlobal(QPoint(windows->width() - popup->width(), windows->height())));
      popup->show();
      menus->menus().front()->setFocus(Qt::PopupFocusReason);
    });

    QPushButton* customize = customize_button("Customize the look of shortcut " + number);
    section->add_control("Look", customize);
    connect(customize, &QPushButton::clicked, this, [this, i] { emit editLook(static_cast<int>(i)); });

    shortcut_refreshers_.push_back([on, enabled, hold, press, menus] {
      {
        const QSignalBlocker quiet(on);
        on->setChecked(enabled.get());
      }
      hold->refresh();
      press->refresh();
      menus->refresh();
    });
    shortcut_refreshers_.back()();
    shortcuts_.push_back({section, summary, popup});
    shortcut_sections_.push_back(section);
  }
  update_shortcut_texts();
}

void SwitcherPane::update_shortcut_texts() {
  for (size_t i = 0; i < shortcuts_.size(); ++i) {
    const auto value = [&](std::string_view field) { return store_.field<int64_t>("shortcuts", i, field, 0).get(); };
    QStringList names;
    for (const ShortcutMenu& m : SHORTCUT_MENUS) names << qs(choice_name(m.choices, value(m.field)));
    shortcuts_[i].summary->setText(names.join(", "));
    QStringList words = SHORTCUT_WORDS;
    words.prepend(qs(shortcut_keys(value("hold"), value("key"))));
    shortcuts_[i].section->set_words(words);
  }
  if (shortcuts_.empty()) return;
  QStringList lines;
  for (const std::string& c : store_.conflicts()) lines << "⚠ " + qs(c);
  shortcuts_.front().section->set_footer(lines.join("\n"));
}

}  // namespace mirvex::lib
