// When applications were last used. The desktop keeps no launch dates for applications, but
// its recent-files list (GTK's recent manager, $XDG_DATA_HOME/recently-used.xbel, read through
// GLib's bookmark file) records for every file which applications opened it and when: an
// application's last use is the newest of those. Applications that open no files have none.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "ui/installed_apps.h"

namespace mirvex::lib {

// Seconds since the epoch by application, keyed by the recorded name and by its program's file
// name, lower-cased. Blocking (reads a file): for a background thread. Empty when the list is
// missing or unreadable.
std::map<std::string, int64_t> read_last_used();

// The last use of an installed application: by its id, the id's last dotted part, or its name.
std::optional<int64_t> last_used(const std::map<std::string, int64_t>& uses, const InstalledApp& app);

}  // namespace mirvex::lib
