#include "app/update.h"

#include "app/settings.h"

#ifndef MIRVEX_UPDATE_FEED
#define MIRVEX_UPDATE_FEED ""
#endif

namespace mirvex::update {

std::string_view feed() { return MIRVEX_UPDATE_FEED; }

void start() {
  if (feed().empty()) return;
  settings::lib().updater_start();
}

}  // namespace mirvex::update
