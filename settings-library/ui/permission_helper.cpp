#include "ui/permission_helper.h"

#include <unistd.h>

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/log.h"

namespace mirvex::lib {

namespace {

constexpr int ICON = 48;

// The program's icon; dragged, it carries the program's location, as a dragged application
// would.
class DragIcon : public QLabel {
 public:
  explicit DragIcon(QWidget* parent, std::function<void()> dropped) : QLabel(parent), dropped_(std::move(dropped)) {
    setFixedSize(ICON, ICON);
    setToolTip("Drag into the list");
    setPixmap(icon().pixmap(ICON, ICON));
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QCoreApplication::applicationFilePath())});
    drag->setMimeData(mime);
    drag->setPixmap(icon().pixmap(ICON, ICON));
    if (drag->exec(Qt::CopyAction | Qt::LinkAction | Qt::MoveAction) != Qt::IgnoreAction) dropped_();
  }

 private:
  static QIcon icon() {
    const QIcon own = QApplication::windowIcon();
    return own.isNull() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : own;
  }
  std::function<void()> dropped_;
};

}  // namespace

void DesktopPlatform::open_pane(std::string_view pane) {
  log::log("permissions: " + std::string(pane) + " is always granted here");
}

void DesktopPlatform::restart() {
  // Waits for this process to end, then starts the program again.
  const QString script = QString("while kill -0 %1 2>/dev/null; do sleep 0.1; done; exec \"$0\"").arg(::getpid());
  if (!QProcess::startDetached("/bin/sh", {"-c", script, QCoreApplication::applicationFilePath()}))
    log::log("permissions: the restart script could not be started");
  QCoreApplication::quit();
}

HelperPanel::HelperPanel() {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 12, 12);
  row->setSpacing(16);
  icon_ = new DragIcon(this, [this] { emit dropped(); });
  row->addWidget(icon_);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  title_ = new QLabel(this);
  QFont f = title_->font();
  f.setPixelSize(13);
  f.setWeight(QFont::DemiBold);
  title_->setFont(f);
  detail_ = new QLabel(this);
  f.setPixelSize(12);
  f.setWeight(QFont::Normal);
  detail_->setFont(f);
  detail_->setWordWrap(true);
  text->addWidget(title_);
  text->addWidget(detail_);
  row->addLayout(text, 1);
  place_ = new QLabel(this);
  place_->setFont(f);
  place_->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(place_);
  action_ = new QPushButton(this);
  action_->setDefault(true);
  row->addWidget(action_);
  close_ = new QPushButton("✕", this);
  close_->setFlat(true);
  close_->setAccessibleName("Close");
  close_->setFixedWidth(28);
  row->addWidget(close_);
  connect(action_, &QPushButton::clicked, this, [this] {
    if (done_ == permission::HelperView::Done::Next) emit next();
    if (done_ == permission::HelperView::Done::Restart) emit restart();
  });
  connect(close_, &QPushButton::clicked, this, &HelperPanel::close_pressed);
}

void HelperPanel::show_view(const permission::HelperView& view) {
  using Done = permission::HelperView::Done;
  done_ = view.done;
  title_->setText(QString::fromStdString(view.title()));
  detail_->setText(QString::fromStdString(view.detail()));
  place_->setText(QString::fromStdString(view.place()));
  place_->setAccessibleName("Permission " + QString::fromStdString(view.place()));
  place_->setVisible(view.done == Done::None);
  action_->setText(view.done == Done::Restart ? "Restart" : "Next");
  action_->setVisible(view.done != Done::None);
  // Added: the icon carries a check mark once dropped or granted.
  icon_->setToolTip(view.dropped || view.done != Done::None ? "Added" : "Drag into the list");
}

void HelperPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  QColor fill = palette().color(QPalette::Window);
  fill.setAlphaF(0.94);
  p.fillPath(path, fill);
  QColor border = palette().color(QPalette::WindowText);
  border.setAlphaF(0.15);
  p.setPen(QPen(border, 1));
  p.drawPath(path);
}

PermissionHelper& PermissionHelper::shared() {
  static PermissionHelper* helper = new PermissionHelper;  // lives as long as the process
  return *helper;
}

PermissionHelper::PermissionHelper() : permissions_(std::make_unique<permission::Permissions>(desktop_)) {}

void PermissionHelper::use_platform(permission::Platform* platform) {
  close();
  permissions_ = std::make_unique<permission::Permissions>(platform ? *platform : desktop_);
}

void PermissionHelper::open(std::string_view which) {
  std::string pane(which);  // `which` may belong to the run that ends here
  permissions_->platform().open_pane(pane);
  close();
  run_ = std::make_unique<permission::HelperRun>(*permissions_, std::move(pane));
  timer_ = new QTimer(qApp);
  QObject::connect(timer_, &QTimer::timeout, [this] { tick(); });
  timer_->start(permission::TICK);
}

void PermissionHelper::close() {
  if (timer_) {
    timer_->stop();
    timer_->deleteLater();
  }
  timer_ = nullptr;
  if (panel_) {
    panel_->hide();
    panel_->deleteLater();
  }
  panel_ = nullptr;
  run_.reset();
}

void PermissionHelper::restart() {
  close();
  permissions_->platform().restart();
}

void PermissionHelper::tick() {
  if (!run_) return;
  const permission::HelperRun::Tick t = run_->tick();
  if (t.close) {
    close();
    if (t.reclaim && reclaim) reclaim();
    return;
  }
  if (!t.frame || !run_->view()) return;
  if (!panel_) {
    panel_ = new HelperPanel;
    QObject::connect(panel_, &HelperPanel::dropped, [this] {
      if (!run_) return;
      run_->set_dropped();
      if (panel_ && run_->view()) panel_->show_view(*run_->view());
    });
    QObject::connect(panel_, &HelperPanel::next, [this] {
      if (run_ && run_->view()) open(run_->view()->next_pane);
    });
    QObject::connect(panel_, &HelperPanel::restart, [this] { restart(); });
    QObject::connect(panel_, &HelperPanel::close_pressed, [this] { close(); });
  }
  panel_->show_view(*run_->view());
  panel_->setGeometry(QRect(static_cast<int>(t.frame->x), static_cast<int>(t.frame->y), static_cast<int>(t.frame->w),
                            static_cast<int>(t.frame->h)));
  panel_->show();
  panel_->raise();
}

}  // namespace mirvex::lib
