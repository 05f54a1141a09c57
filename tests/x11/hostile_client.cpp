// A badly behaved X client for the reliability tests: it puts in its window properties what no
// sane program does, or makes windows faster than anyone reads them. Prints the window id
// (decimal) on standard output once mapped (churn: the steady window's), then serves until killed.
// usage: hostile_client MODE
//   huge-icon     _NET_WM_ICON of 100 MB (one 5120 x 5120 entry), appended in pieces
//   lying-icon    _NET_WM_ICON entries whose width x height exceed the data that follows
//   bad-utf8      _NET_WM_NAME and WM_CLASS of ill-formed UTF-8, WM_NAME of stray Latin-1 bytes
//   long-title    _NET_WM_NAME and WM_NAME of 100,000 characters
//   churn         a steady window, plus 100 windows a second mapped and unmapped, each destroyed
//                 and replaced after its unmap (windows vanish while they are read, captured or
//                 focused)
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

xcb_connection_t* c;
xcb_screen_t* screen;

xcb_atom_t atom(const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

xcb_window_t make_window(const char* title, const char* klass, uint32_t colour) {
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t values[] = {colour};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 60, 60, 160, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL, values);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(std::strlen(title)), title);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(std::strlen(klass) + 1), klass);
  const uint32_t pid = static_cast<uint32_t>(getpid()), user_time = 0;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  // Not focused when mapped: the tests' own windows keep the focus they give them.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &user_time);
  return w;
}

void set_text(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::string_view bytes) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<uint32_t>(bytes.size()),
                      bytes.data());
}

// Sets a format-32 property of any length: a request carries at most the server's maximum.
void set_cardinals(xcb_window_t w, xcb_atom_t property, const std::vector<uint32_t>& data) {
  const size_t max_words = std::max<size_t>(xcb_get_maximum_request_length(c), 1024) - 64;
  size_t done = 0;
  do {
    const size_t n = std::min(max_words, data.size() - done);
    xcb_change_property(c, done == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, w, property, XCB_ATOM_CARDINAL, 32,
                        static_cast<uint32_t>(n), data.data() + done);
    xcb_flush(c);
    done += n;
  } while (done < data.size());
}

void sleep_ms(long ms) {
  const timespec t{ms / 1000, (ms % 1000) * 1000000};
  nanosleep(&t, nullptr);
}

void serve() {
  xcb_flush(c);
  while (xcb_generic_event_t* ev = xcb_wait_for_event(c)) std::free(ev);
}

void churn() {
  constexpr int LIVE = 10;  // windows up at once; each lives 100 ms
  std::vector<xcb_window_t> windows;
  for (unsigned n = 0;; ++n) {
    const std::string title = "churn " + std::to_string(n);
    const xcb_window_t w = make_window(title.c_str(), "churn\0Churn", 0x208020);
    xcb_map_window(c, w);
    windows.push_back(w);
    if (windows.size() > LIVE) {
      xcb_unmap_window(c, windows.front());
      xcb_destroy_window(c, windows.front());
      windows.erase(windows.begin());
    }
    xcb_flush(c);
    if (xcb_connection_has_error(c)) return;
    sleep_ms(10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string_view mode = argv[1];
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::string title = "hostile " + std::string(mode);
  const std::string klass = "hostile-" + std::string(mode) + '\0' + "Hostile";
  const xcb_window_t w = make_window(title.c_str(), klass.c_str(), 0x802020);
  const xcb_atom_t utf8 = atom("UTF8_STRING"), net_name = atom("_NET_WM_NAME"), icon = atom("_NET_WM_ICON");
  if (mode == "huge-icon") {
    constexpr uint32_t SIDE = 5120;  // 5120 * 5120 * 4 bytes = 100 MiB
    std::vector<uint32_t> data(2 + size_t(SIDE) * SIDE, 0xff336699);
    data[0] = data[1] = SIDE;
    set_cardinals(w, icon, data);
  } else if (mode == "lying-icon") {
    // 64 x 64 declared, 16 pixels given; then a huge declared size whose product overflows 32 bits.
    std::vector<uint32_t> data{64, 64};
    data.resize(2 + 16, 0xffffffff);
    data.insert(data.end(), {0x10000, 0x10001, 0xffffffff});
    set_cardinals(w, icon, data);
  } else if (mode == "bad-utf8") {
    set_text(w, net_name, utf8, "bad \xff\xfe \xc3 \xe2\x82 \xed\xa0\x80 overlong \xc0\xaf end");
    set_text(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "latin \xe9\xff");
    set_text(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string_view("\xff\xfe\0\xc3", 4));
  } else if (mode == "long-title") {
    std::string text;
    while (text.size() < 100000) text += "long title \xc3\xa9 ";  // a two-byte character now and then
    text.resize(100000);
    set_text(w, net_name, utf8, text);
    set_text(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, text);
  } else if (mode != "churn") {
    return 2;
  }
  xcb_map_window(c, w);
  xcb_flush(c);
  std::printf("%u\n", w);
  std::fflush(stdout);
  if (mode == "churn") churn();
  else serve();
  xcb_disconnect(c);
  return 0;
}
