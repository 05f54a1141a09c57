#include "ui/onboarding.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "core/log.h"
#include "model/store.h"
#include "ui/alttab_import_dialog.h"
#include "ui/controller.h"
#include "ui/permission_helper.h"
#include "ui/raycast_import_dialog.h"
#include "ui/settings_window.h"

namespace mirvex::lib {

namespace {

using onboarding::Step;

constexpr auto CELEBRATE_AFTER = std::chrono::milliseconds(600);
constexpr int FADE_MS = 250;
constexpr int FOOTER = 64;

OnboardingWindow* SHARED = nullptr;  // main thread only

// One capsule per shown page, the current one long and in the accent colour.
class Progress : public QWidget {
 public:
  explicit Progress(QWidget* parent) : QWidget(parent) { setFixedHeight(12); }
  void set(int current, int count) {
    current_ = current, count_ = count;
    setFixedWidth(28 + (count - 1) * 12 + (count - 1) * 4);
    setAccessibleName(QString("Step %1 of %2").arg(current + 1).arg(count));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    double x = 0;
    for (int i = 0; i < count_; ++i) {
      const double w = i == current_ ? 28 : 12;
      QColor c = palette().color(QPalette::Highlight);
      if (i != current_) {
        c = palette().color(QPalette::WindowText);
        c.setAlphaF(0.2f);
      }
      p.setBrush(c);
      p.drawRoundedRect(QRectF(x, height() / 2.0 - 1.5, w, 3), 1.5, 1.5);
      x += w + 4;
    }
  }

 private:
  int current_ = 0, count_ = 1;
};

// The pages' pills and buttons in the colours of `p` (a style sheet's palette() would
// keep the application's palette, not the window's).
QString style_for(const QPalette& p) {
  const auto c = [&](QPalette::ColorRole r) { return p.color(r).name(); };
  return QString(R"(
#pill { color: %1; background: rgba(128,128,128,0.22); border-radius: 7px; padding: 1px 6px; }
#segment { padding: 5px 14px; }
#segment:checked { background: %3; color: white; border: 1px solid %3; }
#divider { background: rgba(128,128,128,0.25); }
#back { border-radius: 16px; border: 1px solid rgba(128,128,128,0.4); background: %2; color: %1; font-size: 18px; }
)")
      .arg(c(QPalette::WindowText), c(QPalette::Button), c(QPalette::Highlight));
}

}  // namespace

OnboardingWindow::OnboardingWindow(Store& store, std::vector<Step> shown, std::optional<Step> start, bool live)
    : store_(store), shown_(std::move(shown)), live_(live), hooks_{store, false,   false,  false,
                                                                   false, nullptr, nullptr} {
  setWindowTitle("Welcome to mirvex");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  setFixedSize(ONBOARDING_WIDTH, ONBOARDING_HEIGHT);
  setStyleSheet(style_for(palette()));
  hooks_.alttab = AltTabImport::domain_file().has_value();
  hooks_.raycast = RaycastImport::installed() ||
                   RaycastImport::latestExport(PermissionHelper::shared().granted(permission::FULL_DISK)).has_value();
  hooks_.changed = [this] { update_footer(); };
  hooks_.celebrate = [this] { celebrate(); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  body_ = new QVBoxLayout;
  column->addLayout(body_, 1);
  auto* footer = new QWidget(this);
  footer->setFixedHeight(FOOTER);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(24, 0, 24, 0);
  row->setSpacing(12);
  back_ = new QPushButton("‹", footer);
  back_->setObjectName("back");
  back_->setFixedSize(32, 32);
  back_->setToolTip("Back");
  back_->setAccessibleName("Back");
  back_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
  row->addWidget(back_);
  row->addStretch(1);
  progress_ = new Progress(footer);
  row->addWidget(progress_);
  row->addStretch(1);
  open_settings_ = new QPushButton("Open Settings", footer);
  row->addWidget(open_settings_);
  primary_ = new QPushButton(footer);
  primary_->setObjectName("primary");
  primary_->setMinimumWidth(88);
  primary_->setDefault(true);
  row->addWidget(primary_);
  column->addWidget(footer);

  connect(back_, &QPushButton::clicked, this, [this] { go(-1); });
  connect(primary_, &QPushButton::clicked, this, [this] {
    if (step_ == Step::tryIt) close();
    else go(+1);
  });
  connect(open_settings_, &QPushButton::clicked, this, [this] {
    close();
    if (Controller* c = Controller::shared()) c->show();
  });
  // Return is the primary button's key wherever the focus is.
  for (int key : {Qt::Key_Return, Qt::Key_Enter})
    connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, primary_, &QPushButton::click);

  show_step(start.value_or(onboarding::start(shown_, onboarding::stored_step(store_))));
}

OnboardingWindow::~OnboardingWindow() {
  if (SHARED == this) SHARED = nullptr;
}

void OnboardingWindow::show_step(Step step) {
  step_ = step;
  if (page_) page_->deleteLater();
  page_ = make_page(step, hooks_, this);
  body_->addWidget(page_);
  update_footer();
  if (live_)
    log::log("onboarding: page " + std::to_string(onboarding::position(shown_, step) + 1) + " of " +
             std::to_string(shown_.size()));
}

void OnboardingWindow::update_footer() {
  const bool ends = step_ == Step::welcome || step_ == Step::tryIt;
  back_->setEnabled(!ends);
  // Invisible but keeping its place, so the progress stays where it is.
  QSizePolicy keep = back_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  back_->setSizePolicy(keep);
  back_->setVisible(!ends);
  static_cast<Progress*>(progress_)->set(onboarding::position(shown_, step_), static_cast<int>(shown_.size()));
  open_settings_->setVisible(step_ == Step::tryIt && hooks_.tried);
  primary_->setText(QString::fromStdString(onboarding::primary_label(step_, hooks_.imported, hooks_.tried)) + "  ⏎");
}

void OnboardingWindow::set_appearance(const QPalette& palette) {
  setPalette(palette);
  for (QWidget* child : findChildren<QWidget*>()) child->setPalette(palette);
  setStyleSheet(style_for(palette));
}

void OnboardingWindow::go(int delta) {
  if (step_ == Step::access && delta > 0 && live_) onboarding::apply_login(store_);
  const std::optional<Step> next = onboarding::moved(shown_, step_, delta);
  if (!next) return;
  show_step(*next);
  if (live_) onboarding::record(store_, *next);
}

void OnboardingWindow::finish() {
  if (finished_ || !live_) return;
  finished_ = true;
  onboarding::finish(store_);
  log::log("onboarding: done");
}

void OnboardingWindow::celebrate() {
  if (!isVisible()) return;
  QTimer::singleShot(CELEBRATE_AFTER, this, [this] {
    finish();
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(FADE_MS);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, &QWidget::close);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

void OnboardingWindow::closeEvent(QCloseEvent* e) {
  finish();
  e->accept();
  if (!live_) return;
  PermissionHelper::shared().reclaim = nullptr;
  SHARED = nullptr;
  deleteLater();
  if (Controller* c = Controller::shared()) c->report_closed_unless_shown();
}

void OnboardingWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor window = palette().color(QPalette::Window);
  QRadialGradient g(QPointF(width() / 2.0, 0), 380);
  g.setColorAt(0, palette().color(QPalette::Highlight).lighter(window.lightness() > 128 ? 190 : 60));
  g.setColorAt(1, window);
  p.fillRect(rect(), window);
  p.fillRect(rect(), g);
}

namespace Onboarding {

const std::vector<Step>& shown() {
  static const std::vector<Step> steps = onboarding::shown(
      AltTabImport::domain_file().has_value() || RaycastImport::installed() ||
      RaycastImport::latestExport(PermissionHelper::shared().granted(permission::FULL_DISK)).has_value());
  return steps;
}

OnboardingWindow* shared() { return SHARED; }

void show(bool resume) {
  Store& store = Store::shared();
  if (!SHARED) {
    onboarding::begin(store, resume);
    SHARED = new OnboardingWindow(store, shown(), std::nullopt, true);
    PermissionHelper::shared().reclaim = [] { reclaimFocus(); };
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      QRect frame = SHARED->frameGeometry();
      frame.moveCenter(s->availableGeometry().center());
      SHARED->move(frame.topLeft());
    }
  }
  SHARED->show();
  SHARED->raise();
  SHARED->activateWindow();
}

void reclaimFocus() {
  if (!SHARED) return;
  SHARED->show();
  SHARED->raise();
  SHARED->activateWindow();
}

}  // namespace Onboarding

}  // namespace mirvex::lib
