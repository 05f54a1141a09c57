#include "app/menu.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <utility>

#include "app/settings.h"
#include "app/state.h"
#include "app/symbols.h"
#include "core/log.h"
#include "sys/port.h"

namespace mirvex::menu {

namespace {

// The status item, kept for the life of the program so its visibility can change; main thread.
QSystemTrayIcon* ITEM = nullptr;

QPixmap draw(int side, double scale, QColor color) {
  QImage img(QSize(side, side) * scale, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(symbol_path("rectangle.stack", QRectF(1, 1, side - 2, side - 2), SymbolWeight::Medium), color);
  p.end();
  return QPixmap::fromImage(img);
}

}  // namespace

QIcon icon() {
  // Trays draw on panels of every colour: a light symbol with a dark rim reads on both.
  QIcon i;
  for (int side : {16, 22, 24, 32, 48}) {
    QPixmap rim = draw(side, 1, QColor(0, 0, 0, 150));
    QPixmap fg = draw(side, 1, QColor(0xF2, 0xF2, 0xF2));
    QPixmap both(rim.size());
    both.fill(Qt::transparent);
    QPainter p(&both);
    constexpr std::pair<int, int> OFFSETS[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (auto [dx, dy] : OFFSETS) p.drawPixmap(dx, dy, rim);
    p.drawPixmap(0, 0, fg);
    p.end();
    i.addPixmap(both);
  }
  return i;
}

void open_settings() {
  if (has_state()) with_state([](State& s) { settings::show(s); });
}

void install(bool visible) {
  if (!sys::main_queue().is_main_thread()) sys::stop("menu::install must run on the main thread");
  if (!ITEM) {
    ITEM = new QSystemTrayIcon(icon());
    ITEM->setToolTip("mirvex Settings");
    // The settings library's debug channel clicks it ("menubar"); it is no window it could find.
    qApp->setProperty("mirvexStatusItem", QVariant::fromValue<QObject*>(ITEM));
    QObject::connect(ITEM, &QSystemTrayIcon::activated, ITEM, [](QSystemTrayIcon::ActivationReason why) {
      if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) open_settings();
    });
    // A second launch: the running program opens its settings (the second copy then exits).
    sys::port().workspace_observe(sys::note::REOPEN, [](const sys::WorkspaceNote&) { open_settings(); });
  }
  ITEM->setVisible(visible);
}

void set_visible(bool on) {
  if (ITEM) ITEM->setVisible(on);
}

bool visible() { return ITEM && ITEM->isVisible(); }

bool login_on() {
  const sys::LoginStatus status = sys::port().login_item_status();
  return status == sys::LoginStatus::Enabled || status == sys::LoginStatus::RequiresApproval;
}

void toggle_login() {
  if (const std::optional<std::string> error = sys::port().login_item_set(!login_on()))
    log::log("launch at login: " + *error);
}

}  // namespace mirvex::menu
