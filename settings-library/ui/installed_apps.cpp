#include "ui/installed_apps.h"

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <memory>

namespace mirvex::lib {

namespace {

struct GFree {
  void operator()(void* p) const { g_free(p); }
};

QString id_of(GAppInfo* info) {
  QString id = QString::fromUtf8(g_app_info_get_id(info));
  if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
  return id;
}

QString icon_name_of(GAppInfo* info) {
  GIcon* icon = g_app_info_get_icon(info);  // owned by the info
  if (!icon) return {};
  // A themed icon's names, first the entry's own; a file icon's path.
  if (G_IS_THEMED_ICON(icon)) {
    const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
    return names && names[0] ? QString::fromUtf8(names[0]) : QString();
  }
  if (G_IS_FILE_ICON(icon)) {
    std::unique_ptr<char, GFree> path{g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)))};
    return path ? QString::fromUtf8(path.get()) : QString();
  }
  return {};
}

QStringList categories_of(GDesktopAppInfo* d) {
  const char* text = g_desktop_app_info_get_categories(d);
  if (!text) return {};
  return QString::fromUtf8(text).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

}  // namespace

std::vector<InstalledApp> read_installed_apps() {
  std::vector<InstalledApp> apps;
  GList* all = g_app_info_get_all();
  for (GList* l = all; l; l = l->next) {
    GAppInfo* info = G_APP_INFO(l->data);
    if (!G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info)) continue;
    GDesktopAppInfo* d = G_DESKTOP_APP_INFO(info);
    const char* name = g_app_info_get_name(info);
    const char* file = g_desktop_app_info_get_filename(d);
    InstalledApp app{id_of(info), QString::fromUtf8(name), icon_name_of(info), categories_of(d),
                     QString::fromUtf8(file)};
    if (app.id.isEmpty() || !name || !file) continue;
    apps.push_back(std::move(app));
  }
  g_list_free_full(all, g_object_unref);
  std::sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) {
    if (const int c = a.name.compare(b.name, Qt::CaseInsensitive)) return c < 0;
    return a.id < b.id;
  });
  return apps;
}

void load_installed_apps(QObject* context, std::function<void(std::vector<InstalledApp>)> done) {
  QPointer<QObject> target(context);
  QThreadPool::globalInstance()->start([target, done = std::move(done)]() mutable {
    auto apps = read_installed_apps();
    // The application object outlives the pool (it waits for it when it goes), so the list is
    // posted to it; whether context still lives is asked on the main thread, never here.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, done = std::move(done), apps = std::move(apps)]() mutable {
          if (target) done(std::move(apps));
        },
        Qt::QueuedConnection);
  });
}

QIcon icon_of(const InstalledApp& app) {
  if (app.icon.isEmpty()) return {};
  if (QFileInfo(app.icon).isAbsolute()) return QIcon(app.icon);
  return QIcon::fromTheme(app.icon);
}

}  // namespace mirvex::lib
