#include "sys/x11/wm_bindings.h"

#include <X11/Xlib.h>
#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/keys.h"
#include "sys/x11/backend.h"
#include "sys/x11/keymap.h"

namespace mirvex::sys::x11 {

namespace {

// Owned GLib values.
struct Unref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
  void operator()(GError* e) const { g_error_free(e); }
  void operator()(GSettingsSchema* s) const { g_settings_schema_unref(s); }
  void operator()(GSettingsSchemaKey* k) const { g_settings_schema_key_unref(k); }
  void operator()(gchar* s) const { g_free(s); }
  void operator()(gchar** v) const { g_strfreev(v); }
  template <class T>
  void operator()(T* object) const {
    g_object_unref(object);
  }
};
template <class T>
using Own = std::unique_ptr<T, Unref>;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// --- D-Bus (session bus)

// Only a bus that exists: GIO would otherwise start one of its own through X11 autolaunch.
Own<GDBusConnection> session_bus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  if (!(address && *address) && !(runtime && std::filesystem::exists(std::string(runtime) + "/bus", ignored)))
    return nullptr;
  return Own<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

struct Reply {
  Own<GVariant> value;
  std::string error;  // the remote error's name when the call failed
};

// `args` is consumed (a floating reference).
Reply call(const char* dest, const char* path, const char* iface, const char* method, GVariant* args,
           const char* reply_type) {
  Own<GVariant> sink(g_variant_ref_sink(args));
  Own<GDBusConnection> bus = session_bus();
  if (!bus) return {nullptr, "no session bus"};
  GError* raw = nullptr;
  Own<GVariant> r(g_dbus_connection_call_sync(bus.get(), dest, path, iface, method, sink.get(),
                                              G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &raw));
  Own<GError> error(raw);
  if (!error) return {std::move(r), {}};
  Own<gchar> name(g_dbus_error_get_remote_error(error.get()));
  return {nullptr, name ? name.get() : error->message};
}

std::string print(GVariant* v) {
  Own<gchar> text(g_variant_print(v, TRUE));
  return text.get();
}

Own<GVariant> parse(const std::string& text, const GVariantType* type) {
  return Own<GVariant>(g_variant_parse(type, text.c_str(), nullptr, nullptr, nullptr));
}

// --- xfconf (xfwm4)

constexpr const char* XFCONF = "org.xfce.Xfconf";
constexpr const char* XFCONF_PATH = "/org/xfce/Xfconf";
constexpr std::string_view XFCONF_PREFIX = "xfconf:";
constexpr const char* SHORTCUTS = "xfce4-keyboard-shortcuts";
// The window manager's bindings, then the desktop's launcher bindings (both hold grabs).
constexpr const char* XFCONF_BASES[] = {"/xfwm4/custom", "/commands/custom"};

DesktopBindings plan_xfconf(const std::vector<Chord>& chords) {
  DesktopBindings out{"xfwm4", false, {}};
  for (const char* base : XFCONF_BASES) {
    Reply r = call(XFCONF, XFCONF_PATH, XFCONF, "GetAllProperties", g_variant_new("(ss)", SHORTCUTS, base), "(a{sv})");
    if (!r.value) continue;
    Own<GVariant> all(g_variant_get_child_value(r.value.get(), 0));
    const std::string prefix = std::string(base) + "/";
    // xfwm4 reads its custom bindings only once they override its defaults (it copies the
    // defaults there when it first starts).
    bool overrides = std::string_view(base) != "/xfwm4/custom";
    std::vector<BindingChange> found;
    GVariantIter it;
    g_variant_iter_init(&it, all.get());
    const gchar* property = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&it, "{&sv}", &property, &value)) {
      Own<GVariant> owned(value);
      const std::string_view name(property);
      if (!name.starts_with(prefix)) continue;
      const std::string_view accel = name.substr(prefix.size());
      if (accel == "override") {
        overrides = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        continue;
      }
      const std::optional<Chord> chord = parse_accelerator(accel);
      if (!chord || std::find(chords.begin(), chords.end(), *chord) == chords.end()) continue;
      found.push_back(
          {std::string(XFCONF_PREFIX) + SHORTCUTS + ":" + std::string(name), print(value), std::nullopt, {*chord}});
    }
    if (!overrides) continue;
    out.settable = true;
    out.changes.insert(out.changes.end(), found.begin(), found.end());
  }
  return out;
}

// "xfconf:<channel>:<property>" → channel, property.
std::optional<std::pair<std::string, std::string>> xfconf_name(std::string_view setting) {
  if (!setting.starts_with(XFCONF_PREFIX)) return std::nullopt;
  setting.remove_prefix(XFCONF_PREFIX.size());
  const size_t colon = setting.find(':');
  if (colon == std::string_view::npos || colon == 0 || !setting.substr(colon + 1).starts_with("/")) return std::nullopt;
  return std::pair{std::string(setting.substr(0, colon)), std::string(setting.substr(colon + 1))};
}

std::optional<std::optional<std::string>> read_xfconf(const std::string& channel, const std::string& property) {
  Reply r =
      call(XFCONF, XFCONF_PATH, XFCONF, "GetProperty", g_variant_new("(ss)", channel.c_str(), property.c_str()), "(v)");
  if (r.error == "org.xfce.Xfconf.Error.PropertyNotFound") return std::optional<std::string>();
  if (!r.value) return std::nullopt;
  Own<GVariant> boxed(g_variant_get_child_value(r.value.get(), 0));
  Own<GVariant> inner(g_variant_get_variant(boxed.get()));
  return std::optional<std::string>(print(inner.get()));
}

bool write_xfconf(const std::string& channel, const std::string& property, const std::optional<std::string>& value) {
  if (!value)
    return call(XFCONF, XFCONF_PATH, XFCONF, "ResetProperty",
                g_variant_new("(ssb)", channel.c_str(), property.c_str(), FALSE), "()")
               .value != nullptr;
  Own<GVariant> v = parse(*value, nullptr);
  if (!v) return false;
  return call(XFCONF, XFCONF_PATH, XFCONF, "SetProperty",
              g_variant_new("(ssv)", channel.c_str(), property.c_str(), v.get()), "()")
             .value != nullptr;
}

// --- GSettings (Metacity, Mutter, Marco, Muffin)

constexpr std::string_view GSETTINGS_PREFIX = "gsettings:";

const char* keybinding_schema(Wm wm) {
  switch (wm) {
    case Wm::Metacity:
    case Wm::Mutter: return "org.gnome.desktop.wm.keybindings";
    case Wm::Marco: return "org.mate.Marco.global-keybindings";
    case Wm::Muffin: return "org.cinnamon.desktop.keybindings.wm";
    default: return nullptr;
  }
}

// Looked up first: GSettings stops the process for a schema that is not installed.
Own<GSettingsSchema> schema(const std::string& id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  return Own<GSettingsSchema>(g_settings_schema_source_lookup(source, id.c_str(), TRUE));
}

std::optional<std::pair<std::string, std::string>> gsettings_name(std::string_view setting) {
  if (!setting.starts_with(GSETTINGS_PREFIX)) return std::nullopt;
  setting.remove_prefix(GSETTINGS_PREFIX.size());
  const size_t colon = setting.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == setting.size()) return std::nullopt;
  return std::pair{std::string(setting.substr(0, colon)), std::string(setting.substr(colon + 1))};
}

DesktopBindings plan_gsettings(Wm wm, const std::vector<Chord>& chords) {
  DesktopBindings out{std::string(wm_label(wm)), false, {}};
  const char* id = keybinding_schema(wm);
  Own<GSettingsSchema> s = id ? schema(id) : nullptr;
  // Writes go to the settings service over the session bus.
  if (!s || !session_bus()) return out;
  out.settable = true;
  Own<GSettings> settings(g_settings_new_full(s.get(), nullptr, nullptr));
  Own<gchar*> keys(g_settings_schema_list_keys(s.get()));
  for (gchar** key = keys.get(); *key; ++key) {
    Own<GVariant> value(g_settings_get_value(settings.get(), *key));
    const bool list = g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING_ARRAY);
    if (!list && !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) continue;
    std::vector<std::string> kept;
    std::vector<Chord> hit;
    auto sort = [&](const char* accel) {
      const std::optional<Chord> c = parse_accelerator(accel);
      if (c && std::find(chords.begin(), chords.end(), *c) != chords.end()) hit.push_back(*c);
      else kept.emplace_back(accel);
    };
    if (list) {
      GVariantIter it;
      g_variant_iter_init(&it, value.get());
      const gchar* accel = nullptr;
      while (g_variant_iter_next(&it, "&s", &accel)) sort(accel);
    } else {
      sort(g_variant_get_string(value.get(), nullptr));
    }
    if (hit.empty()) continue;
    GVariant* after = nullptr;
    if (list) {
      // "disabled" rather than an empty list: Metacity keeps the grabs of a binding whose
      // list becomes empty until it restarts.
      std::vector<const gchar*> items;
      for (const std::string& k : kept) items.push_back(k.c_str());
      if (items.empty()) items.push_back("disabled");
      after = g_variant_new_strv(items.data(), static_cast<gssize>(items.size()));
    } else {
      after = g_variant_new_string("disabled");  // how these schemas spell "no binding"
    }
    Own<GVariant> after_owned(g_variant_ref_sink(after));
    Own<GVariant> user(g_settings_get_user_value(settings.get(), *key));
    out.changes.push_back({std::string(GSETTINGS_PREFIX) + id + ":" + *key,
                           user ? std::optional<std::string>(print(user.get())) : std::nullopt,
                           print(after_owned.get()), hit});
  }
  return out;
}

std::optional<std::optional<std::string>> read_gsettings(const std::string& id, const std::string& key) {
  Own<GSettingsSchema> s = schema(id);
  if (!s || !g_settings_schema_has_key(s.get(), key.c_str())) return std::nullopt;
  Own<GSettings> settings(g_settings_new_full(s.get(), nullptr, nullptr));
  Own<GVariant> user(g_settings_get_user_value(settings.get(), key.c_str()));
  if (!user) return std::optional<std::string>();
  return std::optional<std::string>(print(user.get()));
}

bool write_gsettings(const std::string& id, const std::string& key, const std::optional<std::string>& value) {
  Own<GSettingsSchema> s = schema(id);
  if (!s || !g_settings_schema_has_key(s.get(), key.c_str()) || !session_bus()) return false;
  Own<GSettings> settings(g_settings_new_full(s.get(), nullptr, nullptr));
  bool ok = true;
  if (!value) {
    g_settings_reset(settings.get(), key.c_str());
  } else {
    Own<GSettingsSchemaKey> k(g_settings_schema_get_key(s.get(), key.c_str()));
    Own<GVariant> v = parse(*value, g_settings_schema_key_get_value_type(k.get()));
    ok = v && g_settings_set_value(settings.get(), key.c_str(), v.get());
  }
  g_settings_sync();  // the write has reached the settings service before this returns
  return ok;
}

// --- Advice

// Modifier words in a window manager's own spelling, in its usual order.
std::string spelled(const Chord& c, std::initializer_list<std::pair<uint32_t, const char*>> words, const char* sep,
                    std::string_view key) {
  std::string out;
  for (const auto& [mask, word] : words)
    if (c.mask & mask) out += std::string(word) + sep;
  return out + std::string(key);
}

std::string_view key_word(uint32_t keycode) {
  switch (keycode) {
    case keys::TAB: return "Tab";
    case keys::GRAVE: return "grave";
    case keys::SPACE: return "space";
    default: return "?";
  }
}

}  // namespace

Wm wm_from_name(std::string_view name) {
  const std::string n = lower(name);
  if (n.starts_with("xfwm4")) return Wm::Xfwm4;
  if (n.find("marco") != std::string::npos) return Wm::Marco;
  if (n.find("muffin") != std::string::npos) return Wm::Muffin;
  if (n.starts_with("metacity")) return Wm::Metacity;
  if (n.starts_with("mutter") || n.starts_with("gnome shell")) return Wm::Mutter;
  if (n.starts_with("kwin")) return Wm::KWin;
  if (n.starts_with("openbox")) return Wm::Openbox;
  if (n.starts_with("fluxbox")) return Wm::Fluxbox;
  if (n.starts_with("icewm")) return Wm::IceWM;
  if (n == "i3") return Wm::I3;
  return Wm::Unknown;
}

std::string_view wm_label(Wm wm) {
  switch (wm) {
    case Wm::Xfwm4: return "xfwm4";
    case Wm::Metacity: return "Metacity";
    case Wm::Mutter: return "Mutter";
    case Wm::Marco: return "Marco";
    case Wm::Muffin: return "Muffin";
    case Wm::KWin: return "KWin";
    case Wm::Openbox: return "Openbox";
    case Wm::Fluxbox: return "Fluxbox";
    case Wm::IceWM: return "IceWM";
    case Wm::I3: return "i3";
    case Wm::Unknown: break;
  }
  return "";
}

std::optional<Chord> parse_accelerator(std::string_view accel) {
  Chord c;
  while (accel.starts_with("<")) {
    const size_t close = accel.find('>');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string mod = lower(accel.substr(1, close - 1));
    if (mod == "super" || mod == "mod4") c.mask |= keys::MASK_COMMAND;
    else if (mod == "alt" || mod == "mod1") c.mask |= keys::MASK_OPTION;
    else if (mod == "control" || mod == "ctrl" || mod == "ctl" || mod == "primary") c.mask |= keys::MASK_CONTROL;
    else if (mod == "shift") c.mask |= keys::MASK_SHIFT;
    else return std::nullopt;  // Meta, Hyper, Mod3…: not a chord the switcher registers
    accel.remove_prefix(close + 1);
  }
  if (accel.empty()) return std::nullopt;
  if (accel == "Above_Tab") {  // Mutter's name for the key above Tab
    c.keycode = keys::GRAVE;
    return c;
  }
  const KeySym sym = XStringToKeysym(std::string(accel).c_str());
  if (sym == NoSymbol) return std::nullopt;
  const std::optional<uint16_t> vk = vk_for_keysym(static_cast<uint32_t>(sym));
  if (!vk) return std::nullopt;
  c.keycode = *vk;
  return c;
}

std::string chord_words(const Chord& c) {
  const std::string_view key = c.keycode == keys::TAB     ? "Tab"
                               : c.keycode == keys::GRAVE ? "`"
                               : c.keycode == keys::SPACE ? "Space"
                                                          : "?";
  return spelled(c,
                 {{keys::MASK_CONTROL, "Ctrl"},
                  {keys::MASK_OPTION, "Alt"},
                  {keys::MASK_COMMAND, "Super"},
                  {keys::MASK_SHIFT, "Shift"}},
                 "+", key);
}

DesktopBindings wm_plan(Wm wm, std::string_view name, const std::vector<Chord>& chords) {
  if (wm == Wm::Xfwm4) return plan_xfconf(chords);
  if (keybinding_schema(wm)) return plan_gsettings(wm, chords);
  return DesktopBindings{std::string(wm == Wm::Unknown ? name : wm_label(wm)), false, {}};
}

std::optional<std::optional<std::string>> wm_setting(std::string_view setting) {
  if (auto x = xfconf_name(setting)) return read_xfconf(x->first, x->second);
  if (auto g = gsettings_name(setting)) return read_gsettings(g->first, g->second);
  return std::nullopt;
}

bool wm_setting_set(std::string_view setting, const std::optional<std::string>& value) {
  if (auto x = xfconf_name(setting)) return write_xfconf(x->first, x->second, value);
  if (auto g = gsettings_name(setting)) return write_gsettings(g->first, g->second, value);
  return false;
}

std::string wm_advice(Wm wm, std::string_view name, const Chord& c) {
  const std::string chord = chord_words(c);
  const std::string_view key = key_word(c.keycode);
  const std::string held = chord + " is bound by " + std::string(wm == Wm::Unknown ? name : wm_label(wm)) +
                           ", so the switcher cannot use it. ";
  switch (wm) {
    case Wm::Xfwm4:
      return held + "Clear it in Settings › Window Manager › Keyboard (or Keyboard › Application Shortcuts).";
    case Wm::Metacity:
    case Wm::Mutter:
    case Wm::Marco:
    case Wm::Muffin:
      return held + "Clear it in the desktop's keyboard shortcuts (GSettings schema " + keybinding_schema(wm) + ").";
    case Wm::KWin:
      return held + "Clear it in System Settings › Shortcuts › KWin (“Walk Through Windows” and its neighbours).";
    case Wm::Openbox:
      return held + "In ~/.config/openbox/rc.xml remove or change <keybind key=\"" +
             spelled(c,
                     {{keys::MASK_CONTROL, "C"},
                      {keys::MASK_OPTION, "A"},
                      {keys::MASK_SHIFT, "S"},
                      {keys::MASK_COMMAND, "W"}},
                     "-", key) +
             "\">, then run “openbox --reconfigure”.";
    case Wm::Fluxbox:
      return held + "In ~/.fluxbox/keys remove or change the line that starts with “" +
             spelled(c,
                     {{keys::MASK_CONTROL, "Control"},
                      {keys::MASK_OPTION, "Mod1"},
                      {keys::MASK_COMMAND, "Mod4"},
                      {keys::MASK_SHIFT, "Shift"}},
                     " ", key) +
             "”, then choose Reconfigure in Fluxbox's menu.";
    case Wm::IceWM:
      if (c.mask & keys::MASK_COMMAND)
        return chord +
               " does not reach the switcher: IceWM opens its menu on the Super key and reads Super as "
               "Ctrl+Alt. In ~/.icewm/preferences set Win95Keys=0 and ModSuperIsCtrlAlt=0, then restart IceWM.";
      return held +
             "In ~/.icewm/preferences set KeySysSwitchNext=\"\" and KeySysSwitchLast=\"\" (or QuickSwitch=0), "
             "then restart IceWM.";
    case Wm::I3: return held + "In ~/.config/i3/config remove or change its bindsym line, then reload i3.";
    case Wm::Unknown: break;
  }
  return chord + " is held by another program" +
         (name.empty() ? std::string() : " (the window manager is " + std::string(name) + ")") +
         ", so the switcher cannot use it. Free it in that program's settings, or choose another shortcut.";
}

std::vector<Chord> wm_swallowed(Wm wm, const std::vector<Chord>& chords) {
  std::vector<Chord> out;
  if (wm == Wm::IceWM)
    for (const Chord& c : chords)
      if (c.mask & keys::MASK_COMMAND) out.push_back(c);
  return out;
}

bool desktop_notify(std::string_view title, std::string_view body) {
  const std::string t(title), b(body);
  return call("org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
              "Notify", g_variant_new("(susssasa{sv}i)", "mirvex", 0u, "", t.c_str(), b.c_str(), nullptr, nullptr, -1),
              "(u)")
             .value != nullptr;
}

// --- The backend's operations

namespace {

// The name the window manager publishes (EWMH: _NET_SUPPORTING_WM_CHECK, then _NET_WM_NAME of
// that window); empty without one.
std::string wm_name(const Conn& conn) {
  xcb_connection_t* c = conn.c();
  const xcb_atom_t check = conn.intern("_NET_SUPPORTING_WM_CHECK"), name = conn.intern("_NET_WM_NAME");
  auto window = [&](xcb_window_t w) -> xcb_window_t {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, check, XCB_ATOM_WINDOW, 0, 1), nullptr), &std::free);
    if (!r || xcb_get_property_value_length(r.get()) < 4) return 0;
    return *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
  };
  const xcb_window_t w = window(conn.root());
  if (!w || window(w) != w) return {};  // a stale check window left by a window manager that died
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr),
      &std::free);
  if (!r) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                     static_cast<size_t>(xcb_get_property_value_length(r.get())));
}

}  // namespace

DesktopBindings X11::desktop_bindings(const std::vector<Chord>& chords) {
  const std::string name = wm_name(conn_);
  return wm_plan(wm_from_name(name), name, chords);
}

std::optional<std::optional<std::string>> X11::desktop_setting(std::string_view setting) { return wm_setting(setting); }

bool X11::desktop_setting_set(std::string_view setting, const std::optional<std::string>& value) {
  return wm_setting_set(setting, value);
}

std::optional<std::string> X11::desktop_binding_advice(const Chord& chord) {
  const std::string name = wm_name(conn_);
  return wm_advice(wm_from_name(name), name, chord);
}

std::vector<Chord> X11::desktop_swallowed(const std::vector<Chord>& chords) {
  return wm_swallowed(wm_from_name(wm_name(conn_)), chords);
}

bool X11::notify_user(std::string_view title, std::string_view body) { return desktop_notify(title, body); }

}  // namespace mirvex::sys::x11
