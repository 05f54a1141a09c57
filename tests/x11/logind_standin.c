/* A stand-in for systemd-logind on whatever bus DBUS_SYSTEM_BUS_ADDRESS names: it owns
 * org.freedesktop.login1, answers the calls the switcher makes and prints each one (with its
 * boolean argument, if any) on standard output, one per line, after a first "ready". */
#include <gio/gio.h>
#include <stdio.h>

static const char XML[] =
    "<node>"
    " <interface name='org.freedesktop.login1.Manager'>"
    "  <method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>"
    "  <method name='Suspend'><arg type='b' direction='in'/></method>"
    "  <method name='PowerOff'><arg type='b' direction='in'/></method>"
    "  <method name='Reboot'><arg type='b' direction='in'/></method>"
    " </interface>"
    " <interface name='org.freedesktop.login1.Session'>"
    "  <method name='Lock'/><method name='Terminate'/>"
    " </interface>"
    "</node>";

static void on_call(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* iface, const gchar* method,
                    GVariant* args, GDBusMethodInvocation* call, gpointer data) {
  if (g_variant_is_of_type(args, G_VARIANT_TYPE("(b)"))) {
    gboolean b = FALSE;
    g_variant_get(args, "(b)", &b);
    printf("%s(%s)\n", method, b ? "true" : "false");
  } else {
    printf("%s\n", method);
  }
  fflush(stdout);
  if (g_strcmp0(method, "GetSessionByPID") == 0)
    g_dbus_method_invocation_return_value(call, g_variant_new("(o)", "/org/freedesktop/login1/session/test"));
  else g_dbus_method_invocation_return_value(call, NULL);
}

static const GDBusInterfaceVTable VTABLE = {on_call, NULL, NULL, {0}};

static void on_name(GDBusConnection* c, const gchar* name, gpointer data) {
  printf("ready\n");
  fflush(stdout);
}

int main(void) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(XML, NULL);
  GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SYSTEM, NULL, NULL);
  if (!node || !c) return 1;
  g_dbus_connection_register_object(c, "/org/freedesktop/login1", node->interfaces[0], &VTABLE, NULL, NULL, NULL);
  g_dbus_connection_register_object(c, "/org/freedesktop/login1/session/test", node->interfaces[1], &VTABLE, NULL, NULL,
                                    NULL);
  g_bus_own_name_on_connection(c, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE, on_name, NULL, NULL, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
