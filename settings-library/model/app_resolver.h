// Which installed application an imported application path names. An export made on a Mac
// names apps by bundle path ("/Applications/Safari.app"); here an app is a desktop entry, and
// windows report its StartupWMClass (else the entry's id) as the bundle identifier. The path's
// application name is matched, ignoring case, to an entry's Name or id.
//
// The index is built on the caller's thread and then only read, so the resolver it gives may
// run on the importer's decoding thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/raycast_import.h"

namespace mirvex::lib {

// The folders holding desktop entries, most important first: $XDG_DATA_HOME/applications
// (else ~/.local/share/applications), then each of $XDG_DATA_DIRS (else /usr/local/share and
// /usr/share) followed by /applications.
std::vector<std::filesystem::path> application_folders();

// Lower-cased application name → bundle identifier; an earlier folder wins.
std::map<std::string, std::string, std::less<>> index_applications(const std::vector<std::filesystem::path>& folders);

raycast::BundleResolver resolver(std::map<std::string, std::string, std::less<>> index);

}  // namespace mirvex::lib
