#include "ui/desktop_appearance.h"

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/xsettings.h"
#include "model/desktop_scheme.h"

namespace mirvex::lib {

namespace {

constexpr const char* INTERFACE_SCHEMA = "org.gnome.desktop.interface";
constexpr const char* COLOR_SCHEME_KEY = "color-scheme";

struct Free {
  void operator()(void* p) const { std::free(p); }
};

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
  std::unique_ptr<xcb_intern_atom_reply_t, Free> r{
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr)};
  return r ? r->atom : XCB_ATOM_NONE;
}

// The schema's settings object when the schema is installed and has the key, else null (GIO
// aborts on a missing schema, so it is looked up first).
GSettings* settings_with(const char* schema, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  GSettingsSchema* s = g_settings_schema_source_lookup(source, schema, TRUE);
  if (!s) return nullptr;
  const bool has = g_settings_schema_has_key(s, key);
  g_settings_schema_unref(s);
  return has ? g_settings_new(schema) : nullptr;
}

void on_gsettings_changed(GSettings*, gchar*, gpointer self) { static_cast<DesktopAppearance*>(self)->reread(); }

}  // namespace

DesktopAppearance::DesktopAppearance(QObject* parent) : QObject(parent) {
  gsettings_ = settings_with(INTERFACE_SCHEMA, COLOR_SCHEME_KEY);
  if (gsettings_)
    gsettings_handler_ = g_signal_connect(gsettings_, "changed::color-scheme", G_CALLBACK(on_gsettings_changed), this);
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 && x11->connection()) {  // on X11 (off screen there is no connection)
    x_ = x11->connection();
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen)) std::free(host);
    selection_ = atom(x_, "_XSETTINGS_S" + std::to_string(screen));
    property_ = atom(x_, "_XSETTINGS_SETTINGS");
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  dark_ = prefers_dark(color_scheme(), theme_name());
}

DesktopAppearance::~DesktopAppearance() {
  if (x_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  if (gsettings_) {
    g_signal_handler_disconnect(gsettings_, gsettings_handler_);
    g_object_unref(gsettings_);
  }
}

void DesktopAppearance::reread() {
  const bool dark = prefers_dark(color_scheme(), theme_name());
  if (dark == dark_) return;
  dark_ = dark;
  emit changed(dark_);
}

std::optional<std::string> DesktopAppearance::color_scheme() const {
  if (!gsettings_) return std::nullopt;
  gchar* value = g_settings_get_string(gsettings_, COLOR_SCHEME_KEY);
  std::optional<std::string> out;
  if (value) out = value;
  g_free(value);
  return out;
}

std::optional<std::string> DesktopAppearance::theme_name() {
  if (!x_ || selection_ == XCB_ATOM_NONE || property_ == XCB_ATOM_NONE) return std::nullopt;
  std::unique_ptr<xcb_get_selection_owner_reply_t, Free> owner{
      xcb_get_selection_owner_reply(x_, xcb_get_selection_owner(x_, selection_), nullptr)};
  if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
  if (owner->owner != owner_) {
    // Hear of the manager's next change of its settings.
    owner_ = owner->owner;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x_, owner_, XCB_CW_EVENT_MASK, &mask);
  }
  std::unique_ptr<xcb_get_property_reply_t, Free> r{
      xcb_get_property_reply(x_, xcb_get_property(x_, 0, owner_, property_, property_, 0, 1 << 16), nullptr)};
  if (!r || r->format != 8) return std::nullopt;
  const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(r.get()));
  const std::optional<XSettings> settings =
      parse_xsettings({data, static_cast<size_t>(xcb_get_property_value_length(r.get()))});
  if (!settings) return std::nullopt;
  const auto it = settings->find("Net/ThemeName");
  if (it == settings->end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
  return std::get<std::string>(it->second);
}

bool DesktopAppearance::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t" || !owner_) return false;
  const auto* e = static_cast<const xcb_generic_event_t*>(message);
  if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
  if (p->window == owner_ && p->atom == property_) reread();
  return false;  // Qt sees the event too
}

}  // namespace mirvex::lib
