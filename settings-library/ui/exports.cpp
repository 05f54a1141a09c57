// The seven entry points, the only symbols the library exports (exports.map).
#include <QString>

#include "core/log.h"
#include "mirvex_settings.h"
#include "ui/controller.h"
#include "ui/main_thread.h"
#include "ui/shoot.h"
#include "update/updater.h"

namespace {

using mirvex::lib::Controller;
using mirvex::lib::require_main_thread;

// Read and written on the main thread only; replaced, not chained, by every call.
mirvex_preview_fn PREVIEW_PROVIDER = nullptr;
mirvex_live_fn LIVE_LAYOUT = nullptr;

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
  // The first-run flow's window comes with its own module; the controller it reports through
  // exists from here on, as it will then. Until then the flow ends at once, and the program
  // hears that its window closed (from the event loop: the program is still in its call).
  Controller& c = Controller::take_or_create(changed, closed);
  mirvex::log::log("onboarding: the first-run flow is not part of this build");
  c.report_closed_unless_shown();
}

void mirvex_set_preview(mirvex_preview_fn provider) {
  require_main_thread("mirvex_set_preview");
  PREVIEW_PROVIDER = provider;
}

void mirvex_set_live(mirvex_live_fn layout) {
  require_main_thread("mirvex_set_live");
  LIVE_LAYOUT = layout;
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
