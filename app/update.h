// The updater's start at launch: only a build that carries an update feed starts it (through
// the settings library); development builds carry none, so the library is not loaded for it.
#pragma once

#include <string_view>

namespace mirvex::update {

// The update feed this build carries (the build's MIRVEX_UPDATE_FEED), empty for none.
std::string_view feed();

// Calls the library's updater entry when the build carries a feed; otherwise does nothing.
void start();

}  // namespace mirvex::update
