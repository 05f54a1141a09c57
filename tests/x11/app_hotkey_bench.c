/* App hotkey press to that application's window active, on the X test display: activates
 * OTHER, waits until the window manager says it is active, presses Super+Alt through XTest,
 * starts the clock, presses T, and stops when _NET_ACTIVE_WINDOW names TARGET; then releases
 * the keys. Prints every time and the median and p95 (nearest rank) in ms.
 * usage: app_hotkey_bench TARGET OTHER [COUNT] */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

static xcb_connection_t* c;
static xcb_window_t root;
static xcb_atom_t active_atom;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static xcb_window_t active(void) {
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, active_atom, XCB_ATOM_WINDOW, 0, 1), NULL);
  xcb_window_t w = 0;
  if (r && xcb_get_property_value_length(r) >= 4) w = *(xcb_window_t*)xcb_get_property_value(r);
  free(r);
  return w;
}

/* Waits (5 s at most) for _NET_ACTIVE_WINDOW to name `w`, woken by the root's property events. */
static int wait_active(xcb_window_t w) {
  const double until = now_ms() + 5000;
  while (active() != w) {
    const double left = until - now_ms();
    if (left <= 0) return 0;
    // Wait for the next property change, but never past the deadline: a press that changes
    // nothing must end as a failure, not block.
    struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
    if (poll(&p, 1, (int)left + 1) > 0)
      for (xcb_generic_event_t* ev; (ev = xcb_poll_for_event(c));) free(ev);
  }
  return 1;
}

static void key(xcb_keycode_t k, int press) {
  xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(c);
}

static int cmp(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  xcb_window_t target = strtoul(argv[1], NULL, 0), other = strtoul(argv[2], NULL, 0);
  int count = argc > 3 ? atoi(argv[3]) : 50;
  c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) return 1;
  root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 18, "_NET_ACTIVE_WINDOW"), NULL);
  active_atom = a->atom;
  free(a);
  uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
  xcb_keycode_t* super = xcb_key_symbols_get_keycode(syms, 0xffeb);
  xcb_keycode_t* alt = xcb_key_symbols_get_keycode(syms, 0xffe9);
  xcb_keycode_t* t = xcb_key_symbols_get_keycode(syms, 0x74);
  double* times = calloc(count, sizeof(double));
  int n = 0;
  for (int i = 0; i < count; ++i) {
    xcb_client_message_event_t m;
    memset(&m, 0, sizeof m);
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = other;
    m.type = active_atom;
    m.data.data32[0] = 2;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   (const char*)&m);
    xcb_flush(c);
    if (!wait_active(other)) {
      fprintf(stderr, "press %d: the other window never became active\n", i);
      return 1;
    }
    struct timespec pause = {0, 100 * 1000 * 1000};
    nanosleep(&pause, NULL);
    key(super[0], 1);
    key(alt[0], 1);
    const double t0 = now_ms();
    key(t[0], 1);
    const int ok = wait_active(target);
    const double t1 = now_ms();
    key(t[0], 0);
    key(alt[0], 0);
    key(super[0], 0);
    if (!ok) {
      fprintf(stderr, "press %d: the target never became active\n", i);
      return 1;
    }
    times[n++] = t1 - t0;
    printf("%.2f\n", t1 - t0);
  }
  qsort(times, n, sizeof(double), cmp);
  printf("median %.2f ms, p95 %.2f ms (n=%d)\n", times[(n - 1) / 2], times[(95 * n + 99) / 100 - 1], n);
  return 0;
}
