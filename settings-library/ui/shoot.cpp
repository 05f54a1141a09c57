#include "ui/shoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSaveFile>
#include <QStyle>
#include <QStyleFactory>
#include <cstdio>
#include <memory>

#include "model/store.h"
#include "ui/appearance.h"
#include "ui/hotkey_targets_loader.h"
#include "ui/look_bar_shots.h"
#include "ui/main_menu.h"
#include "ui/onboarding.h"
#include "ui/settings_window.h"

namespace mirvex::lib {

namespace {

constexpr double SCALE = 2;  // the density people look at screenshots in

// Renders a window off screen (never mapped) through the raster painter into a PNG.
bool capture(QWidget& window, const QString& path) {
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();  // lays the window out without putting it on a screen
  // The posted layout requests, twice: a scroll area sizes its range after its content's layout.
  for (int pass = 0; pass < 2; ++pass) QCoreApplication::sendPostedEvents();
  QImage img(window.size() * SCALE, QImage::Format_ARGB32_Premultiplied);
  bool ok = !img.isNull();
  if (ok) {
    img.setDevicePixelRatio(SCALE);
    img.fill(window.palette().color(QPalette::Window));
    window.render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    QSaveFile file(path);
    ok = file.open(QIODevice::WriteOnly) && img.save(&file, "PNG") && file.commit();
  }
  window.hide();
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
  std::fflush(stdout);
  return ok;
}

}  // namespace

int shoot(const QString& dir) {
  int failed = 0;
  // The App Shortcuts pane lists what discovery finds: it is done before the pictures.
  HotkeyTargetsLoader& targets = HotkeyTargetsLoader::shared();
  targets.load();
  QElapsedTimer waited;
  waited.start();
  while (!targets.ready() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QStyle* fusion = QStyleFactory::create("Fusion");  // owned by the windows' style, below
  std::unique_ptr<QStyle> style(fusion);
  for (const PaneInfo& pane : PANES)
    for (const Appearance& a : {light_appearance(), dark_appearance()}) {
      SettingsWindow window(pane.pane);
      if (style) {
        window.setStyle(style.get());
        for (QWidget* child : window.findChildren<QWidget*>()) child->setStyle(style.get());
      }
      window.force_appearance(a);
      install_main_menu(window);
      window.resize(WINDOW_WIDTH, WINDOW_HEIGHT);
      const QString name = QString("%1-%2.png").arg(QString::fromUtf8(pane.raw.data(), pane.raw.size()), a.name);
      if (!capture(window, QDir(dir).filePath(name))) ++failed;
    }
  // The first-run pages, every one of the seven (the import page included).
  const std::vector<onboarding::Step> steps = onboarding::shown(true);
  for (size_t i = 0; i < steps.size(); ++i)
    for (const Appearance& a : {light_appearance(), dark_appearance()}) {
      OnboardingWindow window(Store::shared(), steps, steps[i], false);
      if (style) {
        window.setStyle(style.get());
        for (QWidget* child : window.findChildren<QWidget*>()) child->setStyle(style.get());
      }
      window.set_appearance(a.palette);
      const QString name = QString("onboarding-%1-%2.png").arg(i + 1).arg(a.name);
      if (!capture(window, QDir(dir).filePath(name))) ++failed;
    }
  // The look editor's bar, alone and with each of its pop-ups open.
  failed += shoot_look_bar(dir, style.get());
  return failed;
}

}  // namespace mirvex::lib
