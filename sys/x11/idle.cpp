// How long the user has been idle, from the XScreenSaver extension (the server's count of the
// time since the last keyboard or pointer input on any client).
#include <xcb/screensaver.h>

#include <cstdlib>
#include <memory>

#include "sys/x11/backend.h"

namespace mirvex::sys::x11 {

double X11::seconds_since_input() {
  xcb_connection_t* c = conn_.c();
  std::unique_ptr<xcb_screensaver_query_info_reply_t, decltype(&std::free)> info(
      xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, conn_.root()), nullptr), &std::free);
  // Without the extension the idle time is unknown: count the user as active, so background
  // work is never starved (it stays bounded by its own 5-second cadence).
  return info ? info->ms_since_user_input / 1000.0 : 0.0;
}

}  // namespace mirvex::sys::x11
