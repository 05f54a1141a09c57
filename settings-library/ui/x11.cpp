#include "ui/x11.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <string>

namespace mirvex::lib::x11 {

xcb_connection_t* connection() {
  auto* x = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x ? x->connection() : nullptr;
}

namespace {

// The child of the root that holds `window`: its window manager's frame, or itself.
xcb_window_t top_level(xcb_connection_t* c, xcb_window_t window) {
  for (int depth = 0; depth < 16; ++depth) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree) return window;
    const xcb_window_t parent = tree->parent, root = tree->root;
    std::free(tree);
    if (parent == root || parent == XCB_NONE) return window;
    window = parent;
  }
  return window;
}

}  // namespace

bool compositing() {
  xcb_connection_t* c = connection();
  if (!c) return true;
  const std::string name = "_NET_WM_CM_S0";  // the default screen, where the library's windows are
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.c_str()), nullptr);
  if (!atom) return false;
  const xcb_atom_t a = atom->atom;
  std::free(atom);
  if (a == XCB_NONE) return false;  // never interned: no manager ever claimed it
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a), nullptr);
  const bool owned = owner && owner->owner != XCB_NONE;
  std::free(owner);
  return owned;
}

void set_input_area(QWidget* w, const QRect& area) {
  xcb_connection_t* c = connection();
  if (!c || !w) return;
  const double dpr = w->devicePixelRatioF();
  const QRect a = area.isValid() ? QRect(area.topLeft() * dpr, area.size() * dpr) : QRect();
  const xcb_rectangle_t r{int16_t(a.x()), int16_t(a.y()), uint16_t(std::max(0, a.width())),
                          uint16_t(std::max(0, a.height()))};
  xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, xcb_window_t(w->winId()), 0,
                       0, a.isValid() ? 1 : 0, &r);
  xcb_flush(c);
}

void stack_below(QWidget* w, QWidget* above) {
  xcb_connection_t* c = connection();
  if (!c || !w || !above) return;
  const uint32_t values[] = {top_level(c, xcb_window_t(above->winId())), XCB_STACK_MODE_BELOW};
  xcb_configure_window(c, xcb_window_t(w->winId()), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  xcb_flush(c);
}

}  // namespace mirvex::lib::x11
