// The desktop's look on X11. Motion: the XSETTINGS manager's `Gtk/EnableAnimations` where a
// manager runs (GNOME's, xsettingsd, Xfce's, ...), else GNOME's `enable-animations` key where
// its schema is installed; asked afresh at each use, so a change applies to the next motion.
// Blur behind the application's windows: KDE's `_KDE_NET_WM_BLUR_BEHIND_REGION`, where the
// window manager lists it in `_NET_SUPPORTED`.
#include <gio/gio.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "sys/x11/backend.h"
#include "sys/x11/xsettings.h"

namespace mirvex::sys::x11 {
namespace {

template <class T>
std::unique_ptr<T, decltype(&std::free)> own(T* r) {
  return std::unique_ptr<T, decltype(&std::free)>(r, &std::free);
}

// A settings list larger than this is not a real one.
constexpr uint32_t XSETTINGS_MAX_WORDS = 1 << 18;
constexpr uint32_t SUPPORTED_MAX_WORDS = 4096;

// GNOME's key, when its schema is installed; none otherwise.
std::optional<bool> gnome_animations() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not ours to free
  if (!source) return std::nullopt;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return std::nullopt;
  std::optional<bool> on;
  if (g_settings_schema_has_key(schema, "enable-animations")) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    on = g_settings_get_boolean(settings, "enable-animations") != FALSE;
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return on;
}

}  // namespace

bool X11::reduce_motion() {
  xcb_connection_t* c = conn_.c();
  auto owner = own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, xsettings_selection_), nullptr));
  if (owner && owner->owner != XCB_NONE) {
    auto r = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner->owner, xsettings_property_, XCB_GET_PROPERTY_TYPE_ANY, 0, XSETTINGS_MAX_WORDS),
        nullptr));
    if (r && r->format == 8) {
      const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(r.get()));
      const auto settings = parse_xsettings({data, size_t(xcb_get_property_value_length(r.get()))});
      if (settings) return xsettings_reduce_motion(*settings);
    }
  }
  const std::optional<bool> gnome = gnome_animations();
  return gnome && !*gnome;
}

bool X11::own_window_blur(Wid window, const std::vector<Rect>& region) {
  xcb_connection_t* c = conn_.c();
  const xcb_atom_t blur = blur_region_;
  auto list = own(xcb_get_property_reply(
      c, xcb_get_property(c, 0, conn_.root(), net_supported_, XCB_ATOM_ATOM, 0, SUPPORTED_MAX_WORDS), nullptr));
  bool offered = false;
  if (list && list->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
    const int n = xcb_get_property_value_length(list.get()) / 4;
    offered = std::find(atoms, atoms + n, blur) != atoms + n;
  }
  if (!offered || region.empty()) {
    // Checked, so the server has dropped it when this returns (the window is drawn by the
    // application's own connection, which the server orders separately).
    std::free(xcb_request_check(c, xcb_delete_property_checked(c, window, blur)));
    return false;
  }
  std::vector<uint32_t> rects;
  rects.reserve(region.size() * 4);
  for (const Rect& r : region) {
    for (double v : {r.x, r.y, r.w, r.h}) rects.push_back(static_cast<uint32_t>(std::max(0.0, std::round(v))));
  }
  const xcb_void_cookie_t set = xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, blur, XCB_ATOM_CARDINAL,
                                                            32, uint32_t(rects.size()), rects.data());
  return !own(xcb_request_check(c, set));  // a window that is gone is not blurred
}

}  // namespace mirvex::sys::x11
