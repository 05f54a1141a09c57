// The installed applications, read through GIO (which honours XDG_DATA_HOME and XDG_DATA_DIRS):
// every desktop entry a launcher would show. Reading them touches many files, so the blocking
// read is meant for a background thread; load_installed_apps runs it there and hands the list
// back on the main thread. No GIO type leaks out of this header.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace mirvex::lib {

struct InstalledApp {
  QString id;              // the desktop-file id without ".desktop": the bundle identifier
  QString name;            // the entry's Name, localised
  QString icon;            // a theme icon name, or an absolute file path; empty when unset
  QStringList categories;  // the entry's Categories, in file order
  QString path;            // the .desktop file
};

// Blocking: the applications whose entries should be shown (not NoDisplay, not Hidden, not
// limited to other desktops), sorted by name (letter case ignored), then by id. Safe on any
// thread.
std::vector<InstalledApp> read_installed_apps();

// Runs read_installed_apps on a pool thread and calls done with the list on the main thread;
// context (an object of the main thread) guards it: nothing is called when context is gone.
void load_installed_apps(QObject* context, std::function<void(std::vector<InstalledApp>)> done);

// The application's icon: from the icon theme for a name, from the file for a path; null when
// neither gives one.
QIcon icon_of(const InstalledApp& app);

}  // namespace mirvex::lib
