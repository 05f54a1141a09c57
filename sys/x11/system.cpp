// Processes, the application registry (GIO, sys/x11/desktop_apps.h), the login item (XDG autostart) and the
// application's own windows: stacking, and the first frame given as a background before the map.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <xcb/shape.h>

#include <fmt/format.h>

#include <thread>

#include "core/log.h"
#include "core/system_commands.h"
#include "sys/x11/linux_commands.h"
#include "sys/x11/backend.h"
#include "sys/x11/desktop_entry.h"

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

bool on_path(const std::string& program) {
  std::stringstream dirs(env_or("PATH", "/usr/local/bin:/usr/bin:/bin"));
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && ::access((fs::path(d) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs `work` on a short-lived thread that touches nothing of the backend.
bool off_thread(std::function<void()> work, std::function<void(int)> exited) {
  std::thread([work = std::move(work), exited = std::move(exited)] {
    work();
    if (exited) exited(0);
  }).detach();
  return true;
}

}  // namespace

// The script that reopens an application once its process has ended: on the home platform a
// shell loop and `open`; here the same wait, then the application's .desktop entry launched.
std::optional<X11::Reopen> X11::reopen(const std::string& program, const std::vector<std::string>& args) {
  if (program != syscmd::SH || args.size() != 3 || args[0] != "-c") return std::nullopt;
  const std::string& script = args[1];
  const size_t at = script.find("kill -0 ") + 8;
  if (at < 8) return std::nullopt;
  const long pid = std::strtol(script.c_str() + at, nullptr, 10);
  if (pid <= 0 || script != syscmd::reopen_script(Pid(pid))) return std::nullopt;
  return Reopen{Pid(pid), args[2]};
}

bool X11::reopen_after(const Reopen& r, std::function<void(int)> exited) {
  return off_thread(
      [r] {
        while (::kill(r.pid, 0) == 0 || errno == EPERM) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (r.path.ends_with(".desktop")) DesktopApps::launch(r.path);
      },
      std::move(exited));
}

bool X11::system_command(const std::string& name, std::function<void(int)> exited) {
  if (name == "screensaver") {
    xcb_force_screen_saver(conn_.c(), XCB_SCREEN_SAVER_ACTIVE);
    xcb_flush(conn_.c());
    if (exited) exited(0);
    return true;
  }
  std::optional<LinuxCommand> cmd = linux_command(name, on_path);
  if (!cmd) {
    log::log(fmt::format("app hotkey: {} is not available on this desktop", name));
    return true;
  }
  if (cmd->work) return off_thread(std::move(cmd->work), std::move(exited));
  const std::string program = cmd->argv.front();
  return spawn(program, std::vector<std::string>(cmd->argv.begin() + 1, cmd->argv.end()), std::move(exited));
}

bool X11::post_system_defined(int16_t subtype, uint64_t, int64_t data1, int64_t) {
  if (subtype != 8 || ((data1 >> 8) & 0xFF) != 0xA) return false;  // media keys act on the press
  const char* method = nullptr;
  switch ((data1 >> 16) & 0xFF) {
    case syscmd::PLAY_PAUSE: method = "PlayPause"; break;
    case syscmd::NEXT_TRACK: method = "Next"; break;
    case syscmd::PREVIOUS_TRACK: method = "Previous"; break;
    default: return false;
  }
  return off_thread([method] { mpris(method); }, nullptr);
}

void X11::toggle_showing_desktop() {
  const uint32_t showing = conn_.cardinal(conn_.root(), NET_SHOWING_DESKTOP).value_or(0);
  conn_.root_message(conn_.root(), NET_SHOWING_DESKTOP, {showing ? 0u : 1u, 0, 0, 0, 0});
  xcb_flush(conn_.c());
}

Pid X11::self_pid() { return ::getpid(); }

bool X11::process_exists(Pid pid) {
  if (pid >= STAND_IN_PIDS) {  // no process to ask: it exists while its application runs
    std::lock_guard lock(mu_);
    return std::find(app_order_.begin(), app_order_.end(), pid) != app_order_.end();
  }
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

bool X11::spawn(const std::string& program, const std::vector<std::string>& args, std::function<void(int)> exited) {
  // The home platform's system commands run as their Linux counterparts.
  if (std::optional<std::string> name = syscmd::name_of(program, args)) return system_command(*name, std::move(exited));
  if (std::optional<Reopen> r = reopen(program, args)) return reopen_after(*r, std::move(exited));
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
  if (program == "/usr/bin/hidutil") return hidutil(args);  // the hyper key (sys/x11/hyper.cpp)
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

// An application's .desktop file is launched as that application; any other URL or file goes
// to its default handler. The home platform's System Settings URLs have no counterpart here.
bool X11::open_url(std::string_view url) {
  const std::string u(url);
  if (u.rfind("x-apple.systempreferences:", 0) == 0) return false;
  if (u.size() > 8 && u.ends_with(".desktop") && u.front() == '/') return DesktopApps::launch(u);
  return DesktopApps::open_uri(u.front() == '/' ? "file://" + u : u);
}

std::optional<std::string> X11::app_path_for_bundle_id(std::string_view bundle_id) {
  if (auto a = desktop_apps_.by_id(bundle_id)) return std::move(a->path);
  return std::nullopt;
}

std::optional<std::string> X11::bundle_id_for_path(std::string_view path) {
  if (auto a = desktop_apps_.for_path(path)) return std::move(a->id);
  return std::nullopt;
}

std::vector<InstalledApp> X11::installed_apps() { return desktop_apps_.installed(); }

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
  const std::optional<std::string> entry = autostart_entry(std::string_view(exe, size_t(n)));
  if (!entry) return "the program's path cannot be written in a desktop entry";
  std::ofstream out(f);
  out << *entry;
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

uint8_t X11::frame_depth(xcb_window_t w, int width, int height) {
  constexpr int MAX_SIDE = 65535;  // an X pixmap's side is 16 bits
  if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE) return 0;
  // A compositing manager shows the window from its own copy of the contents, which the
  // application's later paints of a window first drawn by its background never reached (seen
  // with xcompmgr: the panel stayed at its first frame); there the panel paints after the map.
  if (compositing()) return 0;
  const uint8_t depth = own_depth(w);
  return plain_pixels(xcb_get_setup(conn_.c()), depth) ? depth : 0;
}

bool X11::own_window_frame(Wid own, const Image& frame) {
  if (frame.argb.size() != size_t(std::max(frame.width, 0)) * size_t(std::max(frame.height, 0))) return false;
  const auto w = static_cast<xcb_window_t>(own);
  const uint8_t depth = frame_depth(w, frame.width, frame.height);
  return depth && frame_background(w, depth, frame.width, frame.height, frame.argb.data());
}

uint32_t* X11::own_window_frame_pixels(Wid own, int width, int height) {
  frame_lent_.reset();
  const uint8_t depth = frame_depth(static_cast<xcb_window_t>(own), width, height);
  if (!depth) return nullptr;
  if (!frame_shm_) frame_shm_ = std::make_unique<ShmSegment>(conn_.c());
  uint8_t* shared = frame_shm_->ensure(size_t(width) * size_t(height) * 4);
  if (!shared) return nullptr;
  frame_lent_ = std::tuple(own, width, height, depth);
  return reinterpret_cast<uint32_t*>(shared);  // shmat's memory is page-aligned
}

bool X11::own_window_frame_lent(Wid own, int width, int height) {
  const auto lent = std::exchange(frame_lent_, std::nullopt);
  if (!lent || std::get<0>(*lent) != own || std::get<1>(*lent) != width || std::get<2>(*lent) != height) return false;
  return frame_background(static_cast<xcb_window_t>(own), std::get<3>(*lent), width, height, nullptr);
}

bool X11::frame_background(xcb_window_t w, uint8_t depth, int width_px, int height_px, const uint32_t* pixels) {
  xcb_connection_t* c = conn_.c();
  const auto width = static_cast<uint16_t>(width_px), height = static_cast<uint16_t>(height_px);
  const uint32_t stride = uint32_t(width_px) * 4;
  const size_t bytes = size_t(stride) * height_px;
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  // Through shared memory where the server offers it: a panel of thumbnails is megabytes,
  // which through the socket cost two more copies and the server's reading of them. Where the
  // server makes pixmaps of shared memory the segment is the background itself, with no copy
  // and no allocation in the server; it is written again only for the next first frame, after
  // `own_window_frame_clear` has let it go. A frame drawn into the lent segment is there already.
  uint8_t* shared = nullptr;
  if (pixels) {
    if (!frame_shm_) frame_shm_ = std::make_unique<ShmSegment>(c);
    shared = frame_shm_->ensure(bytes);
    if (shared) std::memcpy(shared, pixels, bytes);
  } else {
    shared = frame_shm_ ? frame_shm_->ensure(bytes) : nullptr;
    if (!shared) return false;
  }
  if (shared && frame_shm_->pixmaps()) {
    xcb_shm_create_pixmap(c, pixmap, w, width, height, depth, frame_shm_->id(), 0);
  } else {
    // In bands of whole rows that each fit one request (24 bytes of header before the data).
    const uint32_t room = xcb_get_maximum_request_length(c) * 4 - 32;
    if (!shared && stride > room) return false;
    xcb_create_pixmap(c, depth, pixmap, w, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    if (shared) {
      xcb_shm_put_image(c, pixmap, gc, width, height, 0, 0, width, height, 0, 0, depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                        frame_shm_->id(), 0);
    } else {
      const int band = int(room / stride);
      for (int y = 0; y < height_px; y += band) {
        const int rows = std::min(band, height_px - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, static_cast<uint16_t>(rows), 0,
                      static_cast<int16_t>(y), 0, depth, uint32_t(rows) * stride,
                      reinterpret_cast<const uint8_t*>(pixels + size_t(y) * width_px));
      }
    }
    xcb_free_gc(c, gc);
  }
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
    log::log("x11: the first frame of window " + std::to_string(w) + " refused (X error " +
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
