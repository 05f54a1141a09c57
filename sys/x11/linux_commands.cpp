#include "sys/x11/linux_commands.h"

#include <gio/gio.h>
#include <unistd.h>

#include <memory>

#include "core/log.h"

namespace mirvex::sys::x11 {

namespace {

constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* LOGIND_PATH = "/org/freedesktop/login1";
constexpr const char* LOGIND_MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* LOGIND_SESSION = "org.freedesktop.login1.Session";
constexpr const char* MPRIS_PREFIX = "org.mpris.MediaPlayer2.";
constexpr const char* MPRIS_PATH = "/org/mpris/MediaPlayer2";
constexpr int CALL_TIMEOUT_MS = 5000;

struct Unref {
  void operator()(void* p) const { g_object_unref(p); }
};
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

std::unique_ptr<GDBusConnection, Unref> bus(GBusType type) {
  return std::unique_ptr<GDBusConnection, Unref>(g_bus_get_sync(type, nullptr, nullptr));
}

Variant call(GDBusConnection* c, const char* name, const char* path, const char* iface, const char* method,
             GVariant* args, const GVariantType* reply) {
  GError* error = nullptr;
  GVariant* r = g_dbus_connection_call_sync(c, name, path, iface, method, args, reply, G_DBUS_CALL_FLAGS_NONE,
                                            CALL_TIMEOUT_MS, nullptr, &error);
  if (error) {
    log::log(std::string("app hotkey: ") + method + " failed: " + error->message);
    g_error_free(error);
  }
  return Variant(r);
}

// GSettings key of a schema that may not be installed.
std::unique_ptr<GSettings, Unref> settings_with(const char* schema, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  GSettingsSchema* s = g_settings_schema_source_lookup(source, schema, TRUE);
  if (!s) return nullptr;
  const bool has = g_settings_schema_has_key(s, key);
  g_settings_schema_unref(s);
  return has ? std::unique_ptr<GSettings, Unref>(g_settings_new(schema)) : nullptr;
}

void toggle_colour_scheme() {
  auto s = settings_with("org.gnome.desktop.interface", "color-scheme");
  if (!s) return;
  char* now = g_settings_get_string(s.get(), "color-scheme");
  const bool dark = now && std::string(now) == "prefer-dark";
  g_free(now);
  g_settings_set_string(s.get(), "color-scheme", dark ? "default" : "prefer-dark");
  g_settings_sync();
}

void toggle_hidden_files() {
  for (const char* schema : {"org.gtk.Settings.FileChooser", "org.gtk.gtk4.Settings.FileChooser"})
    if (auto s = settings_with(schema, "show-hidden"))
      g_settings_set_boolean(s.get(), "show-hidden", !g_settings_get_boolean(s.get(), "show-hidden"));
  g_settings_sync();
}

void empty_trash() {
  std::unique_ptr<GFile, Unref> trash(g_file_new_for_uri("trash:///"));
  GFileEnumerator* items =
      g_file_enumerate_children(trash.get(), G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  if (!items) return;
  for (GFileInfo* info; (info = g_file_enumerator_next_file(items, nullptr, nullptr)) != nullptr;) {
    std::unique_ptr<GFile, Unref> item(g_file_get_child(trash.get(), g_file_info_get_name(info)));
    g_file_delete(item.get(), nullptr, nullptr);
    g_object_unref(info);
  }
  g_object_unref(items);
}

void open_trash() {
  GError* error = nullptr;
  g_app_info_launch_default_for_uri("trash:///", nullptr, &error);
  if (error) g_error_free(error);
}

std::optional<LinuxCommand> volume(std::string_view name, const std::function<bool(const std::string&)>& found) {
  if (name == "mute") {
    if (found("wpctl")) return LinuxCommand{{"wpctl", "set-mute", "@DEFAULT_AUDIO_SINK@", "toggle"}, {}};
    if (found("pactl")) return LinuxCommand{{"pactl", "set-sink-mute", "@DEFAULT_SINK@", "toggle"}, {}};
    return std::nullopt;
  }
  // wpctl: a change with a sign suffix; pactl: a sign prefix; "volume25" and the like: a level.
  std::string wp, pa;
  if (name == "volumeup") wp = "6.25%+", pa = "+6.25%";
  else if (name == "volumedown") wp = "6.25%-", pa = "-6.25%";
  else if (name.size() > 6) wp = pa = std::string(name.substr(6)) + "%";
  else return std::nullopt;
  if (found("wpctl")) return LinuxCommand{{"wpctl", "set-volume", "-l", "1.0", "@DEFAULT_AUDIO_SINK@", wp}, {}};
  if (found("pactl")) return LinuxCommand{{"pactl", "set-sink-volume", "@DEFAULT_SINK@", pa}, {}};
  return std::nullopt;
}

LinuxCommand work(std::function<void()> f) { return LinuxCommand{{}, std::move(f)}; }

}  // namespace

std::optional<LinuxCommand> linux_command(std::string_view name,
                                          const std::function<bool(const std::string&)>& find_program) {
  if (name == "mute" || name.starts_with("volume")) return volume(name, find_program);
  if (name == "appearance") {
    if (!settings_with("org.gnome.desktop.interface", "color-scheme")) return std::nullopt;
    return work(toggle_colour_scheme);
  }
  if (name == "hiddenfiles") {
    if (!settings_with("org.gtk.Settings.FileChooser", "show-hidden") &&
        !settings_with("org.gtk.gtk4.Settings.FileChooser", "show-hidden"))
      return std::nullopt;
    return work(toggle_hidden_files);
  }
  if (name == "opentrash") return work(open_trash);
  if (name == "emptytrash") return work(empty_trash);
  if (name == "logout") return work([] { logind("Terminate"); });
  if (name == "shutdown") return work([] { logind("PowerOff"); });
  if (name == "restart") return work([] { logind("Reboot"); });
  if (name == "sleep") return work([] { logind("Suspend"); });
  if (name == "displaysleep") {
    if (!find_program("xset")) return std::nullopt;
    return LinuxCommand{{"xset", "dpms", "force", "off"}, {}};
  }
  return std::nullopt;  // ejectdisks, stagemanager: none here
}

bool logind(std::string_view method) {
  auto c = bus(G_BUS_TYPE_SYSTEM);
  if (!c) return false;
  const std::string m(method);
  if (m == "Lock" || m == "Terminate") {
    Variant session = call(c.get(), LOGIND, LOGIND_PATH, LOGIND_MANAGER, "GetSessionByPID",
                           g_variant_new("(u)", guint32(::getpid())), G_VARIANT_TYPE("(o)"));
    if (!session) return false;
    const char* path = nullptr;
    g_variant_get(session.get(), "(&o)", &path);
    return call(c.get(), LOGIND, path, LOGIND_SESSION, m.c_str(), nullptr, nullptr) != nullptr;
  }
  // interactive = true: polkit may ask the user, as the desktop's own menu would.
  return call(c.get(), LOGIND, LOGIND_PATH, LOGIND_MANAGER, m.c_str(), g_variant_new("(b)", TRUE), nullptr) != nullptr;
}

bool mpris(std::string_view method) {
  auto c = bus(G_BUS_TYPE_SESSION);
  if (!c) return false;
  Variant names = call(c.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                       nullptr, G_VARIANT_TYPE("(as)"));
  if (!names) return false;
  std::optional<std::string> chosen;
  GVariantIter* it = nullptr;
  g_variant_get(names.get(), "(as)", &it);
  for (const char* n = nullptr; g_variant_iter_next(it, "&s", &n);) {
    if (!std::string_view(n).starts_with(MPRIS_PREFIX)) continue;
    if (!chosen) chosen = n;
    Variant status =
        call(c.get(), n, MPRIS_PATH, "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "PlaybackStatus"), G_VARIANT_TYPE("(v)"));
    if (!status) continue;
    GVariant* inner = nullptr;
    g_variant_get(status.get(), "(v)", &inner);
    const bool playing = inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING) &&
                         std::string_view(g_variant_get_string(inner, nullptr)) == "Playing";
    if (inner) g_variant_unref(inner);
    if (playing) {
      chosen = n;
      break;
    }
  }
  g_variant_iter_free(it);
  if (!chosen) return false;
  const std::string m(method);
  return call(c.get(), chosen->c_str(), MPRIS_PATH, "org.mpris.MediaPlayer2.Player", m.c_str(), nullptr, nullptr) !=
         nullptr;
}

}  // namespace mirvex::sys::x11
