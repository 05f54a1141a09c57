#include "update/update_view.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "update/updater.h"

namespace mirvex::update {

namespace {

constexpr int WIDTH = 440;
constexpr int MARGIN = 20;
constexpr int TILE = 56;
constexpr int SPACING = 16;
constexpr int COLUMN = WIDTH - 2 * MARGIN - TILE - SPACING;
constexpr int NOTES_MAX_HEIGHT = 160;
constexpr int PROGRESS_STEPS = 1000;

// "830 kB", "7.3 MB": whole kilobytes, tenths from a megabyte up.
QString byte_count(uint64_t n) {
  return QLocale().formattedDataSize(qint64(n), n < 1'000'000 ? 0 : 1, QLocale::DataSizeSIFormat);
}

// What one step shows: texts, the bar (-1 none, -2 indeterminate, else 0..PROGRESS_STEPS) and
// the buttons.
struct Face {
  QString headline;
  QString detail;
  int progress = -1;
  QString secondary;
  bool secondary_enabled = true;
  bool secondary_visible = true;
  QString primary;
  bool primary_enabled = true;
};

constexpr int NONE = -1;
constexpr int INDETERMINATE = -2;

Face face(const Updater::Step& step, const QString& v, const QString& c) {
  struct Visitor {
    const QString& v;
    const QString& c;
    Face operator()(const Updater::Found&) const {
      return {"mirvex " + v + " is available",
              "You have " + c + ". mirvex reopens on its own once the update is in.",
              NONE,
              "Later",
              true,
              true,
              "Install Update",
              true};
    }
    Face operator()(const Updater::Downloading& d) const {
      const int progress = d.expected == 0
                               ? INDETERMINATE
                               : int(std::min<uint64_t>(PROGRESS_STEPS, d.received * PROGRESS_STEPS / d.expected));
      return {"Downloading mirvex " + v + "…",
              d.expected == 0 ? QString("Starting the download…")
                              : byte_count(d.received) + " of " + byte_count(d.expected),
              progress,
              "Cancel",
              true,
              true,
              "Install and Relaunch",
              false};
    }
    Face operator()(const Updater::Extracting& e) const {
      return {"Preparing mirvex " + v + "…",
              "Checking the download's signature.",
              int(std::clamp(e.fraction, 0.0, 1.0) * PROGRESS_STEPS),
              "Cancel",
              false,
              true,
              "Install and Relaunch",
              false};
    }
    Face operator()(const Updater::Failed& f) const {
      return {"mirvex couldn't update", f.message, NONE, "Close", true, false, "OK", true};
    }
    Face operator()(const Updater::Checking&) const {
      return {
          "Checking for updates…", "mirvex " + c + " is installed.", INDETERMINATE, "Cancel", true, true, "OK", false};
    }
    Face operator()(const Updater::Ready&) const {
      return {"mirvex " + v + " is ready to install",
              "mirvex closes, updates and reopens. Your settings stay as they are.",
              PROGRESS_STEPS,
              "Later",
              true,
              true,
              "Install and Relaunch",
              true};
    }
    Face operator()(const Updater::Installing&) const {
      return {"Installing mirvex " + v + "…",
              "mirvex reopens in a moment.",
              INDETERMINATE,
              "Cancel",
              false,
              true,
              "Install and Relaunch",
              false};
    }
    Face operator()(const Updater::UpToDate&) const {
      return {"mirvex is up to date", c + " is the newest version.", NONE, "Close", true, false, "OK", true};
    }
  };
  return std::visit(Visitor{v, c}, step);
}

// The notes' rounded background.
class NotesFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::AlternateBase));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

}  // namespace

AppTile::AppTile(QWidget* parent) : QWidget(parent) {
  setFixedSize(TILE, TILE);
  setAccessibleName("mirvex");
}

void AppTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor accent = palette().color(QPalette::Highlight);
  QLinearGradient fill(0, 0, 0, TILE);
  fill.setColorAt(0, accent.lighter(125));
  fill.setColorAt(1, accent.darker(115));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(0.5, 0.5, TILE - 1, TILE - 1), 13, 13);
  // The symbol: a front rectangle with two shorter ones stacked above it, in a 28 × 28 box.
  const QRectF box((TILE - 28) / 2.0, (TILE - 28) / 2.0, 28, 28);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(box.left() + 1, box.top() + 10, box.width() - 2, box.height() - 11), 3, 3);
  p.drawLine(QPointF(box.left() + 4, box.top() + 6), QPointF(box.right() - 4, box.top() + 6));
  p.drawLine(QPointF(box.left() + 7, box.top() + 2), QPointF(box.right() - 7, box.top() + 2));
}

UpdateView::UpdateView(Updater& updater) : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint), updater_(updater) {
  setWindowTitle("Software Update");
  setModal(false);

  auto* tile = new AppTile;
  headline_ = new QLabel;
  headline_->setObjectName("headline");
  QFont big = headline_->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.15);
  headline_->setFont(big);
  headline_->setWordWrap(true);
  detail_ = new QLabel;
  detail_->setObjectName("detail");
  detail_->setWordWrap(true);
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  dim_detail();
  progress_ = new QProgressBar;
  progress_->setObjectName("progress");
  progress_->setAccessibleName("Progress");
  progress_->setFixedHeight(8);
  progress_->setTextVisible(false);

  notes_ = new QLabel;
  notes_->setObjectName("notes");
  notes_->setWordWrap(true);
  notes_->setTextFormat(Qt::PlainText);
  notes_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  notes_->setContentsMargins(10, 8, 10, 8);
  notes_area_ = new QScrollArea;
  notes_area_->setWidget(notes_);
  notes_area_->setWidgetResizable(true);
  notes_area_->setFrameShape(QFrame::NoFrame);
  notes_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  notes_area_->viewport()->setAutoFillBackground(false);
  notes_->setAutoFillBackground(false);
  auto* notes_frame = new NotesFrame;
  auto* notes_layout = new QVBoxLayout(notes_frame);
  notes_layout->setContentsMargins(0, 0, 0, 0);
  notes_layout->addWidget(notes_area_);

  skip_ = new QPushButton("Skip This Version");
  skip_->setObjectName("skip");
  skip_->setAutoDefault(false);
  secondary_ = new QPushButton;
  secondary_->setObjectName("secondary");
  secondary_->setAutoDefault(false);
  primary_ = new QPushButton;
  primary_->setObjectName("primary");
  primary_->setDefault(true);
  connect(skip_, &QPushButton::clicked, this, [this] { updater_.skip(); });
  connect(secondary_, &QPushButton::clicked, this, [this] { updater_.secondary(); });
  connect(primary_, &QPushButton::clicked, this, [this] { updater_.primary(); });

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 6, 0, 0);
  buttons->addWidget(skip_);
  buttons->addStretch(1);
  buttons->addWidget(secondary_);
  buttons->addWidget(primary_);

  auto* column = new QVBoxLayout;
  column->setSpacing(6);
  column->addWidget(headline_);
  column->addWidget(detail_);
  column->addWidget(progress_);
  column->addWidget(notes_frame);
  column->addLayout(buttons);
  for (QWidget* w : {static_cast<QWidget*>(headline_), static_cast<QWidget*>(detail_), static_cast<QWidget*>(progress_),
                     static_cast<QWidget*>(notes_frame)})
    w->setFixedWidth(COLUMN);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
  row->setSpacing(SPACING);
  row->addWidget(tile, 0, Qt::AlignTop);
  row->addLayout(column);
  row->setSizeConstraint(QLayout::SetFixedSize);

  connect(&updater_, &Updater::changed, this, &UpdateView::refresh);
  refresh();
}

void UpdateView::refresh() {
  const Face f = face(updater_.step(), updater_.version(), Updater::current());
  headline_->setText(f.headline);
  detail_->setText(f.detail);
  progress_->setVisible(f.progress != NONE);
  if (f.progress == INDETERMINATE) {
    progress_->setRange(0, 0);
  } else if (f.progress >= 0) {
    progress_->setRange(0, PROGRESS_STEPS);
    progress_->setValue(f.progress);
  }
  const auto* found = std::get_if<Updater::Found>(&updater_.step());
  const bool notes = found && found->notes;
  notes_->setText(notes ? *found->notes : QString());
  notes_area_->parentWidget()->setVisible(notes);
  if (notes) {
    // The label takes the viewport's width (less a scroll bar when the notes scroll).
    notes_area_->setFixedHeight(std::min(NOTES_MAX_HEIGHT, notes_->heightForWidth(COLUMN)));
  }
  skip_->setVisible(found != nullptr);
  secondary_->setText(f.secondary);
  secondary_->setEnabled(f.secondary_enabled);
  // Failed and up to date keep a "Close" that only Escape reaches (reject()); it takes no room.
  secondary_->setVisible(f.secondary_visible);
  primary_->setText(f.primary);
  primary_->setEnabled(f.primary_enabled);
  adjustSize();
}

void UpdateView::reject() { updater_.secondary(); }

void UpdateView::dim_detail() {
  QPalette dim = palette();
  dim.setColor(QPalette::WindowText, dim.color(QPalette::PlaceholderText));
  detail_->setPalette(dim);
}

void UpdateView::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  // The secondary text colour follows the window's light or dark palette.
  if (e->type() == QEvent::PaletteChange) dim_detail();
}

void UpdateView::closeEvent(QCloseEvent* e) {
  e->ignore();
  updater_.secondary();
}

void UpdateView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
  QDialog::mousePressEvent(e);
}

void UpdateView::paintEvent(QPaintEvent*) {
  // A hairline edge: the window has no frame of its own.
  QPainter p(this);
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void UpdateView::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (centred_) return;
  centred_ = true;
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

}  // namespace mirvex::update
