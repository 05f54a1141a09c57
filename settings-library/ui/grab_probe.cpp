#include "ui/grab_probe.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "core/x11_keys.h"

namespace mirvex::lib {

bool grabbed_elsewhere(const KeyboardLayout& layout, uint32_t code, uint32_t mods) {
  using namespace keys::x11;
  const std::optional<uint32_t> kc = layout.x_keycode(code);
  if (!kc || *kc > 255) return false;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (!c) return false;
  bool taken = false;
  if (xcb_connection_has_error(c) == 0) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint16_t x_mods = x_mods_for_carbon(mods) & ~X_LOCK;
    constexpr std::array<uint16_t, 4> VARIANTS{0, X_LOCK, X_MOD2, X_LOCK | X_MOD2};
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t extra : VARIANTS)
      cookies.push_back(xcb_grab_key_checked(c, 1, root, x_mods | extra, static_cast<xcb_keycode_t>(*kc),
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    for (xcb_void_cookie_t cookie : cookies)
      if (xcb_generic_error_t* err = xcb_request_check(c, cookie)) {
        taken |= err->error_code == XCB_ACCESS;
        std::free(err);
      }
    // Ours go with the connection too; ungrabbing first makes the release explicit.
    for (uint16_t extra : VARIANTS) xcb_ungrab_key(c, static_cast<xcb_keycode_t>(*kc), root, x_mods | extra);
  }
  xcb_disconnect(c);
  return taken;
}

}  // namespace mirvex::lib
