#include "ui/pane_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <vector>

#include "model/search.h"
#include "ui/utf8.h"

namespace mirvex::lib {

namespace {

constexpr int RADIUS = 8, ROW_MARGIN_H = 12, ROW_MARGIN_V = 7;

// The rounded box the rows sit in, with a hairline between rows.
class Box : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor line = palette().color(QPalette::Text);
    line.setAlphaF(0.12);
    p.setPen(line);
    p.setBrush(palette().color(QPalette::AlternateBase));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), RADIUS, RADIUS);
    const QObjectList& kids = children();
    const QWidget* last = nullptr;
    for (const QObject* o : kids)
      if (auto* w = qobject_cast<const QWidget*>(o); w && w->isVisible()) last = w;
    for (const QObject* o : kids) {
      auto* w = qobject_cast<const QWidget*>(o);
      if (!w || !w->isVisible() || w == last) continue;
      const double y = w->geometry().bottom() + 0.5;
      p.drawLine(QPointF(ROW_MARGIN_H, y), QPointF(width() - ROW_MARGIN_H, y));
    }
  }
};

}  // namespace

QLabel* secondary_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * 0.9);
  label->setFont(f);
  return label;
}

PaneSection::PaneSection(Pane pane, const QString& title, const QStringList& words, QWidget* parent)
    : QWidget(parent), pane_(pane), title_(title), words_(words) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (!title.isEmpty()) {
    auto* heading = new QLabel(title, this);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    heading->setContentsMargins(ROW_MARGIN_H / 2, 0, 0, 0);
    column->addWidget(heading);
  }
  box_ = new Box(this);
  rows_ = new QVBoxLayout(box_);
  rows_->setContentsMargins(0, 2, 0, 2);
  rows_->setSpacing(0);
  column->addWidget(box_);
  footer_ = secondary_label({}, this);
  footer_->setContentsMargins(ROW_MARGIN_H / 2, 0, ROW_MARGIN_H / 2, 0);
  footer_->hide();
  column->addWidget(footer_);
}

void PaneSection::add_row(QWidget* row) {
  row->setParent(box_);
  if (row->layout()) row->layout()->setContentsMargins(ROW_MARGIN_H, ROW_MARGIN_V, ROW_MARGIN_H, ROW_MARGIN_V);
  rows_->addWidget(row);
}

QWidget* PaneSection::add_control(const QString& title, QWidget* control, const QString& caption) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* label = new QLabel(title, row);
  label->setWordWrap(true);
  label->setBuddy(control);
  texts->addWidget(label);
  if (!caption.isEmpty()) {
    QLabel* below = secondary_label(caption, row);
    below->setObjectName("caption");
    texts->addWidget(below);
  }
  line->addLayout(texts, 1);
  line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
  if (control->accessibleName().isEmpty()) control->setAccessibleName(title);
  if (!caption.isEmpty() && control->accessibleDescription().isEmpty()) control->setAccessibleDescription(caption);
  add_row(row);
  return row;
}

void PaneSection::set_footer(const QString& text) {
  footer_->setText(text);
  footer_->setVisible(!text.isEmpty());
}

bool PaneSection::matches(const std::string& applied) const {
  std::vector<std::string> words;
  words.reserve(static_cast<size_t>(words_.size()));
  for (const QString& w : words_) words.push_back(utf8(w));
  return section_matches(PANES[static_cast<size_t>(pane_)].title, utf8(title_), words, applied);
}

}  // namespace mirvex::lib
