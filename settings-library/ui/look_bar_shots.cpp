#include "ui/look_bar_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStyle>
#include <cstdio>

#include "ui/appearance.h"
#include "ui/edit_bar.h"
#include "ui/look_popovers.h"

namespace mirvex::lib {

namespace {

constexpr double SCALE = 2;  // the density people look at screenshots in
constexpr int MARGIN = 24, GAP = 6;
const QColor BACKDROP(0x80, 0x86, 0x8c);  // a desktop between light and dark, so both surfaces show

void restyle(QWidget& w, QStyle* style) {
  if (!style) return;
  w.setStyle(style);
  for (QWidget* child : w.findChildren<QWidget*>()) child->setStyle(style);
}

// Lays a widget out off screen (never mapped) and draws it.
QImage draw(QWidget& w) {
  w.setAttribute(Qt::WA_DontShowOnScreen);
  if (!w.isVisible()) w.show();
  for (int pass = 0; pass < 2; ++pass) QCoreApplication::sendPostedEvents();
  w.adjustSize();
  QImage img(w.size() * SCALE, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(SCALE);
  img.fill(w.palette().color(QPalette::Window));
  w.render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return img;
}

bool save(const QImage& img, const QString& path) {
  QSaveFile file(path);
  const bool ok = !img.isNull() && file.open(QIODevice::WriteOnly) && img.save(&file, "PNG") && file.commit();
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
  std::fflush(stdout);
  return ok;
}

}  // namespace

int shoot_look_bar(const QString& dir, QStyle* style) {
  int failed = 0;
  for (const Appearance& a : {light_appearance(), dark_appearance()})
    for (const char* name : {"closed", "panel", "content", "preview", "windows"}) {
      EditBar bar(0, nullptr, nullptr);
      bar.setAutoFillBackground(true);
      restyle(bar, style);
      bar.setPalette(a.palette);
      const QImage strip = draw(bar);
      QImage pop;
      QPoint at;
      if (PopoverButton* button = bar.popover(name)) {
        button->open();
        if (QFrame* popup = button->popup()) {
          restyle(*popup, style);
          pop = draw(*popup);
          at = QPoint(button->mapTo(&bar, QPoint(0, 0)).x(), bar.height() + GAP);
        }
      }
      const QSize bar_size = strip.deviceIndependentSize().toSize();
      const QSize pop_size = pop.deviceIndependentSize().toSize();
      const QSize canvas(MARGIN * 2 + std::max(bar_size.width(), at.x() + pop_size.width()),
                         MARGIN * 2 + std::max(bar_size.height(), at.y() + pop_size.height()));
      QImage out(canvas * SCALE, QImage::Format_ARGB32_Premultiplied);
      out.setDevicePixelRatio(SCALE);
      out.fill(BACKDROP);
      QPainter p(&out);
      p.drawImage(QPoint(MARGIN, MARGIN), strip);
      if (!pop.isNull()) p.drawImage(QPoint(MARGIN, MARGIN) + at, pop);
      p.end();
      if (!save(out, QDir(dir).filePath(QString("look-bar-%1-%2.png").arg(name, a.name)))) ++failed;
    }
  return failed;
}

}  // namespace mirvex::lib
