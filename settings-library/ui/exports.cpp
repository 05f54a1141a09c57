// The seven entry points, the only symbols the library exports (exports.map).
#include <QString>

#include "core/log.h"
#include "mirvex_settings.h"
#include "ui/controller.h"
#include "ui/main_thread.h"
#include "ui/onboarding.h"
#include "ui/program.h"
#include "ui/shoot.h"
#include "ui/switcher_preview.h"
#include "update/updater.h"

namespace {

using mirvex::lib::Controller;
using mirvex::lib::require_main_thread;

// The library's own copy of the log reads the environment when the program first calls it.
void init_log() {
  static const bool done = (mirvex::log::init_from_env(), true);
  (void)done;
}

}  // namespace

extern "C" {

void mirvex_settings_show(mirvex_changed_fn changed, mirvex_closed_fn closed) {
  require_main_thread("mirvex_settings_show");
  init_log();
  Controller::take_or_create(changed, closed).show();
}

void mirvex_onboarding_show(mirvex_changed_fn changed, mirvex_closed_fn closed) {
  require_main_thread("mirvex_onboarding_show");
  init_log();
  Controller::take_or_create(changed, closed);
  mirvex::lib::Onboarding::show(true);
}

void mirvex_set_preview(mirvex_preview_fn provider) {
  require_main_thread("mirvex_set_preview");
  mirvex::lib::program::preview_provider() = provider;
}

void mirvex_set_live(mirvex_live_fn layout) {
  require_main_thread("mirvex_set_live");
  mirvex::lib::program::live_layout() = layout;
}

void mirvex_debug_listen(mirvex_changed_fn changed, mirvex_closed_fn closed) {
  require_main_thread("mirvex_debug_listen");
  init_log();
  Controller::take_or_create(changed, closed);
}

void mirvex_settings_shoot(const char* dir) {
  require_main_thread("mirvex_settings_shoot");
  mirvex::lib::shoot(QString::fromUtf8(dir ? dir : "."));
}

void mirvex_updater_start(void) {
  require_main_thread("mirvex_updater_start");
  init_log();
  mirvex::update::Updater::replace_shared().start();
}

}  // extern "C"
