// Processes, the application registry (.desktop files), the login item (XDG autostart) and the
// application's own windows: stacking, and the first frame given as a background before the map.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <xcb/shape.h>

#include "core/log.h"

#include "sys/x11/backend.h"

extern char** environ;

namespace mirvex::sys::x11 {

namespace fs = std::filesystem;

namespace {

std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Whether images of `depth` are 32-bit pixels in this machine's byte order, so the port's
// pixels (one uint32_t each, alpha in the top byte) go to the server as they are in memory.
bool plain_pixels(const xcb_setup_t* setup, uint8_t depth) {
  const uint8_t order =
      std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
  if (setup->image_byte_order != order || (depth != 24 && depth != 32)) return false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
    if (it.data->depth == depth) return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
  }
  return false;
}

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

fs::path autostart_file() {
  return fs::path(env_or("XDG_CONFIG_HOME", env_or("HOME", "/") + "/.config")) / "autostart" /
         (std::string(BUNDLE_ID) + ".desktop");
}

// Desktop entries in precedence order (user first), identifier = StartupWMClass, else file id.
std::vector<InstalledApp> desktop_entries() {
  std::vector<std::string> dirs{env_or("XDG_DATA_HOME", env_or("HOME", "/") + "/.local/share")};
  std::stringstream sys(env_or("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
  for (std::string d; std::getline(sys, d, ':');)
    if (!d.empty()) dirs.push_back(d);
  std::vector<InstalledApp> out;
  for (const std::string& d : dirs) {
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(d) / "applications", ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".desktop") continue;
      std::ifstream in(it->path());
      InstalledApp app{it->path().stem().string(), {}, it->path().string()};
      bool in_entry = false, hidden = false;
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') in_entry = line == "[Desktop Entry]";
        else if (!in_entry) continue;
        else if (line.rfind("Name=", 0) == 0) app.name = line.substr(5);
        else if (line.rfind("StartupWMClass=", 0) == 0) app.bundle_id = line.substr(15);
        else if (line == "NoDisplay=true" || line == "Hidden=true") hidden = true;
      }
      if (hidden || app.name.empty()) continue;
      bool dup = false;
      for (const InstalledApp& a : out) dup = dup || a.bundle_id == app.bundle_id;
      if (!dup) out.push_back(std::move(app));
    }
  }
  return out;
}

}  // namespace

Pid X11::self_pid() { return ::getpid(); }

bool X11::process_exists(Pid pid) {
  if (pid >= STAND_IN_PIDS) {  // no process to ask: it exists while its application runs
    std::lock_guard lock(mu_);
    return std::find(app_order_.begin(), app_order_.end(), pid) != app_order_.end();
  }
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

bool X11::spawn(const std::string& program, const std::vector<std::string>& args, std::function<void(int)> exited) {
  auto argv = argv_of(program, args);
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // The waiter reaps the child whether or not anyone wants its status.
  std::thread([pid, exited = std::move(exited)] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (exited) exited(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }).detach();
  return true;
}

std::optional<std::string> X11::run_output(const std::string& program, const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  auto argv = argv_of(program, args);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buf, size_t(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return std::nullopt;  // could not run
  return out;
}

bool X11::open_url(std::string_view url) {
  const std::string u(url);
  if (u.rfind("x-apple.systempreferences:", 0) == 0) return false;  // no System Settings here
  for (const InstalledApp& a : desktop_entries())
    if (a.path == u) return spawn("gtk-launch", {fs::path(u).stem().string()}, nullptr);
  return spawn("xdg-open", {u}, nullptr);
}

std::optional<std::string> X11::app_path_for_bundle_id(std::string_view bundle_id) {
  for (InstalledApp& a : desktop_entries())
    if (a.bundle_id == bundle_id) return std::move(a.path);
  return std::nullopt;
}

std::optional<std::string> X11::bundle_id_for_path(std::string_view path) {
  for (InstalledApp& a : desktop_entries())
    if (a.path == path) return std::move(a.bundle_id);
  return std::nullopt;
}

std::vector<InstalledApp> X11::installed_apps() { return desktop_entries(); }

LoginStatus X11::login_item_status() {
  std::error_code ec;
  return fs::exists(autostart_file(), ec) ? LoginStatus::Enabled : LoginStatus::NotRegistered;
}

std::optional<std::string> X11::login_item_set(bool on) {
  const fs::path f = autostart_file();
  std::error_code ec;
  if (!on) {
    fs::remove(f, ec);
    return ec ? std::optional(ec.message()) : std::nullopt;
  }
  fs::create_directories(f.parent_path(), ec);
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return std::string("cannot find the running program");
  std::ofstream out(f);
  out << "[Desktop Entry]\nType=Application\nName=mirvex\nExec=" << std::string(exe, size_t(n)) << "\n";
  if (!out) return "cannot write " + f.string();
  return std::nullopt;
}

void X11::own_window_level(Wid own, int32_t level) {
  set_state(own, level > 0, NET_WM_STATE_ABOVE);
  set_state(own, level < 0, NET_WM_STATE_BELOW);
}

void X11::own_window_below(Wid own, Wid target) {
  // Stacking is among the root's children: a managed client sits inside its frame, so the
  // sibling to go below is the frame.
  xcb_window_t sibling = target;
  {
    std::lock_guard lock(mu_);
    if (auto it = clients_.find(target); it != clients_.end() && it->second.top) sibling = it->second.top;
  }
  const uint32_t values[] = {sibling, XCB_STACK_MODE_BELOW};
  // Managed windows are restacked by the window manager: ask it; it ignores a target it lacks.
  conn_.root_message(own, NET_RESTACK_WINDOW, {2, target, XCB_STACK_MODE_BELOW, 0, 0});
  xcb_configure_window(conn_.c(), own, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  xcb_flush(conn_.c());
}

// An empty input shape: the server's pick of the window under the pointer passes through it.
void X11::own_window_ignores_input(Wid own) {
  xcb_shape_rectangles(conn_.c(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, own, 0, 0, 0,
                       nullptr);
  xcb_flush(conn_.c());
}

// X window managers draw rectangular frames (rounded corners, where a desktop has them, come
// from a compositing manager's drawing, which no client can ask about): a managed client's
// corners are square.
std::optional<double> X11::frame_corner_radius(Wid wid) {
  std::lock_guard lock(mu_);
  if (clients_.count(xcb_window_t(wid))) return 0.0;
  return std::nullopt;
}

uint8_t X11::own_depth(xcb_window_t w) {
  {
    std::lock_guard lock(mu_);
    if (auto it = own_depths_.find(w); it != own_depths_.end()) return it->second;
  }
  xcb_connection_t* c = conn_.c();
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  const uint8_t depth = g ? g->depth : 0;
  std::free(g);
  if (depth) {
    std::lock_guard lock(mu_);
    own_depths_[w] = depth;
  }
  return depth;
}

bool X11::own_window_frame(Wid own, const Image& frame) {
  constexpr int MAX_SIDE = 65535;  // an X pixmap's side is 16 bits
  if (frame.width <= 0 || frame.height <= 0 || frame.width > MAX_SIDE || frame.height > MAX_SIDE ||
      frame.argb.size() != size_t(frame.width) * size_t(frame.height)) {
    return false;
  }
  xcb_connection_t* c = conn_.c();
  const auto w = static_cast<xcb_window_t>(own);
  const uint8_t depth = own_depth(w);
  if (!plain_pixels(xcb_get_setup(c), depth)) return false;
  // In bands of whole rows that each fit one request (24 bytes of header before the data).
  const uint32_t stride = uint32_t(frame.width) * 4;
  const uint32_t room = xcb_get_maximum_request_length(c) * 4 - 32;
  if (stride > room) return false;
  const int band = int(room / stride);
  const auto width = static_cast<uint16_t>(frame.width), height = static_cast<uint16_t>(frame.height);
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, depth, pixmap, w, width, height);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  for (int y = 0; y < frame.height; y += band) {
    const int rows = std::min(band, frame.height - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, static_cast<uint16_t>(rows), 0,
                  static_cast<int16_t>(y), 0, depth, uint32_t(rows) * stride,
                  reinterpret_cast<const uint8_t*>(frame.argb.data() + size_t(y) * frame.width));
  }
  xcb_free_gc(c, gc);
  const uint32_t background = pixmap;
  const xcb_void_cookie_t set = xcb_change_window_attributes_checked(c, w, XCB_CW_BACK_PIXMAP, &background);
  xcb_free_pixmap(c, pixmap);  // the window keeps its background until it is changed
  // The caller maps the window next on a connection of its own (Qt's), and the server orders
  // requests only within one connection: unless the background is in place before this
  // returns, the map may be processed first and the window shows empty. Checking the request
  // waits for the server's answer to it, so it has been processed, and tells whether it took.
  xcb_generic_error_t* error = xcb_request_check(c, set);
  const bool ok = !error;
  if (error) {
    log::log("x11: the first frame of window " + std::to_string(own) + " refused (X error " +
             std::to_string(int(error->error_code)) + ")");
  }
  std::free(error);
  return ok;
}

void X11::own_window_frame_clear(Wid own) {
  const uint32_t none = XCB_BACK_PIXMAP_NONE;
  xcb_change_window_attributes(conn_.c(), static_cast<xcb_window_t>(own), XCB_CW_BACK_PIXMAP, &none);
  xcb_flush(conn_.c());
}

}  // namespace mirvex::sys::x11
