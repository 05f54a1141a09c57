#include "ui/debug_x11.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QString>
#include <cstdlib>
#include <memory>

#include "ui/x11.h"

namespace mirvex::lib::x11 {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> own(T* reply) {
  return Reply<T>(reply, &std::free);
}

// The window's WM_NAME, else that of the first named window inside it (a window manager's frame
// holds the client a level or two down).
QString window_name(xcb_connection_t* c, xcb_window_t w, int depth = 0) {
  auto prop = own(xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
  if (prop && xcb_get_property_value_length(prop.get()) > 0)
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(prop.get())),
                             xcb_get_property_value_length(prop.get()));
  if (depth >= 3) return {};
  auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
    if (QString name = window_name(c, children[i], depth + 1); !name.isEmpty()) return name;
  return {};
}

}  // namespace

bool fake_key(uint32_t keysym, bool down) {
  xcb_connection_t* c = connection();
  if (!c) return false;
  std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(c),
                                                                              &xcb_key_symbols_free);
  if (!symbols) return false;
  std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym),
                                                             &std::free);
  if (!codes || codes.get()[0] == XCB_NO_SYMBOL) return false;
  xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codes.get()[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(c);
  return true;
}

QStringList windows_on_screen() {
  QStringList lines;
  xcb_connection_t* c = connection();
  if (!c) return lines;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
  if (!tree) return lines;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
    auto attrs = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    auto geo = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr));
    if (!geo) continue;
    lines << QString("\"%1\" (%2, %3, %4, %5)%6")
                 .arg(window_name(c, children[i]))
                 .arg(geo->x)
                 .arg(geo->y)
                 .arg(geo->width)
                 .arg(geo->height)
                 .arg(attrs->override_redirect ? " override-redirect" : "");
  }
  return lines;
}

}  // namespace mirvex::lib::x11
