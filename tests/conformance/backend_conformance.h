// What every backend must answer alike, written once: the window list front to back, minimised
// and destroyed windows, the front process, hot-key chords held by someone else, and the
// Spaces of windows on other desktops. Each test program that includes this file supplies a
// desktop for its backend (a GoogleTest fixture that also implements `DesktopDriver`: it
// changes the desktop the way the user and other programs do) and instantiates the suite:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(SimConformance, BackendConformance, SimDesk);
//
// The assertions read the backend only as the application does: through the port and the
// private functions it resolves by name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/keys.h"
#include "sys/port.h"
#include "sys/symbols.h"

namespace mirvex::sys::conformance {

// A window and the application that owns it.
struct Opened {
  Pid pid = 0;
  Wid wid = 0;
};

class DesktopDriver {
 public:
  virtual Backend& backend() = 0;
  // Starts a new application with one ordinary window (200×120 or larger) on the user Space at
  // position `desktop` (0 is the one shown when each test starts); returns once the window is
  // there (and, on the Space shown, on screen).
  virtual Opened open(const std::string& title, int desktop = 0) = 0;
  // The user minimises the window; returns once the window server has taken it off screen.
  virtual void minimise(const Opened& w) = 0;
  // The window is destroyed; returns once the window server no longer has it.
  virtual void destroy(const Opened& w) = 0;
  // The window moves to the user Space at position `desktop`; returns once it is there.
  virtual void move_to_desktop(const Opened& w, int desktop) = 0;
  // Another program holds the hot-key chord (virtual key code, Carbon modifier mask) until
  // `release_chord`.
  virtual void take_chord(uint32_t keycode, uint32_t modifiers) = 0;
  virtual void release_chord() = 0;
  // Runs the main queue until `done` holds, for what the platform does asynchronously
  // (activation, notifications); false if it never does.
  virtual bool settle(const std::function<bool()>& done) = 0;

 protected:
  ~DesktopDriver() = default;
};

// RegisterEventHotKey's answer for a chord that is already registered.
inline constexpr int32_t HOT_KEY_EXISTS = -9878;
// _SLPSSetFrontProcessWithOptions: make the process front with the given window.
inline constexpr uint32_t FRONT_WITH_WINDOW = 0x200;

// A private function of the backend's record, or none (and a failure) when the member is empty.
template <class F>
std::optional<F> private_fn(const F& member, std::string_view name) {
  if (!member) {
    ADD_FAILURE() << "the backend has no " << name;
    return std::nullopt;
  }
  return member;
}

inline Wid wid_of(const Value& entry) {
  const Value* n = entry.get(wl::NUMBER);
  return n && n->number() ? static_cast<Wid>(n->number()->as_int64()) : 0;
}

// The windows of `among` in the window list with `options`, in list order.
inline std::vector<Wid> listed(Backend& b, uint32_t options, const std::vector<Wid>& among) {
  std::vector<Wid> out;
  const std::optional<Value> list = b.window_list(options, 0);
  if (!list || !list->array()) {
    ADD_FAILURE() << "no window list";
    return out;
  }
  for (const Value& e : *list->array())
    if (std::find(among.begin(), among.end(), wid_of(e)) != among.end()) out.push_back(wid_of(e));
  return out;
}

// The window's entry in the full list says it is on screen (the key is present only then).
inline bool entry_on_screen(Backend& b, Wid wid) {
  const std::optional<Value> list = b.window_list(wl::EXCLUDE_DESKTOP, 0);
  for (const Value& e : *list->array())
    if (wid_of(e) == wid) {
      const Value* on = e.get(wl::IS_ONSCREEN);
      return on && on->boolean() && *on->boolean();
    }
  ADD_FAILURE() << "window " << wid << " is not listed";
  return false;
}

// The front process as the focusing code reads it: the front process's serial number, turned
// into a pid.
inline std::optional<Pid> front_process(Backend& b) {
  auto front = private_fn(b.private_functions()._SLPSGetFrontProcess, "_SLPSGetFrontProcess");
  auto pid_of = private_fn(b.private_functions().GetProcessPID, "GetProcessPID");
  Psn psn;
  Pid pid = 0;
  if (!front || !pid_of || (*front)(psn) != 0 || (*pid_of)(psn, pid) != 0) return std::nullopt;
  return pid;
}

// Makes the window's process the front process with that window, through the window server's
// calls as the focusing code makes them; false when a function is missing or a call fails.
inline bool set_front_with_window(Backend& b, const Opened& w) {
  auto for_pid = private_fn(b.private_functions().GetProcessForPID, "GetProcessForPID");
  auto set_front = private_fn(b.private_functions()._SLPSSetFrontProcessWithOptions, "_SLPSSetFrontProcessWithOptions");
  Psn psn;
  return for_pid && set_front && (*for_pid)(w.pid, psn) == 0 && (*set_front)(psn, w.wid, FRONT_WITH_WINDOW) == 0;
}

// The first display's identifier and its user Spaces (type 0), in order.
struct Desktops {
  std::string display;
  std::vector<SpaceId> user;
};

inline Desktops desktops(Backend& b) {
  Desktops out;
  auto cid = private_fn(b.private_functions().CGSMainConnectionID, "CGSMainConnectionID");
  auto spaces = private_fn(b.private_functions().CGSCopyManagedDisplaySpaces, "CGSCopyManagedDisplaySpaces");
  if (!cid || !spaces) return out;
  const std::optional<Value> displays = (*spaces)((*cid)());
  if (!displays || !displays->array() || displays->array()->empty()) {
    ADD_FAILURE() << "no display description";
    return out;
  }
  const Value& first = displays->array()->front();
  if (const Value* id = first.get(ds::DISPLAY_IDENTIFIER); id && id->string()) out.display = *id->string();
  if (const Value* list = first.get(ds::SPACES); list && list->array())
    for (const Value& s : *list->array()) {
      const Value* type = s.get(ds::TYPE);
      const Value* id = s.get(ds::ID64);
      if (type && type->number() && type->number()->as_int64() == ds::USER_SPACE && id && id->number())
        out.user.push_back(static_cast<SpaceId>(id->number()->as_int64()));
    }
  return out;
}

// The windows the window server places on Space `space`, as the snapshot asks for them.
inline std::vector<Wid> windows_on(Backend& b, SpaceId space) {
  std::vector<Wid> out;
  auto cid = private_fn(b.private_functions().CGSMainConnectionID, "CGSMainConnectionID");
  auto query = private_fn(b.private_functions().CGSCopyWindowsWithOptionsAndTags, "CGSCopyWindowsWithOptionsAndTags");
  if (!cid || !query) return out;
  uint64_t set_tags = 0, clear_tags = 0;
  const std::optional<Value> wids =
      (*query)((*cid)(), 0, Value(Array{Value(static_cast<int64_t>(space))}), 7, set_tags, clear_tags);
  if (!wids || !wids->array()) return out;
  for (const Value& w : *wids->array())
    if (w.number()) out.push_back(static_cast<Wid>(w.number()->as_int64() & 0xFFFFFFFF));
  return out;
}

// Ends a workspace observation with the test, however the test ends: the callback captures
// the test's locals.
struct Observation {
  Backend& backend;
  uint64_t token;
  ~Observation() { backend.workspace_unobserve(token); }
};

inline bool has(const std::vector<Wid>& wids, Wid wid) {
  return std::find(wids.begin(), wids.end(), wid) != wids.end();
}

template <class Desk>
class BackendConformance : public Desk {};

TYPED_TEST_SUITE_P(BackendConformance);

TYPED_TEST_P(BackendConformance, WindowListIsFrontToBack) {
  DesktopDriver& d = *this;
  Backend& b = d.backend();
  const Opened a = d.open("conf-a"), m = d.open("conf-b"), z = d.open("conf-c");
  const std::vector<Wid> ours{a.wid, m.wid, z.wid};
  EXPECT_EQ(listed(b, wl::EXCLUDE_DESKTOP, ours), (std::vector<Wid>{z.wid, m.wid, a.wid}))
      << "each new window opens in front";
  EXPECT_EQ(listed(b, wl::ON_SCREEN_ONLY | wl::EXCLUDE_DESKTOP, ours), (std::vector<Wid>{z.wid, m.wid, a.wid}));

  // Making the back window's process front with that window raises it; the rest keep theirs.
  ASSERT_TRUE(set_front_with_window(b, a));
  const std::vector<Wid> raised{a.wid, z.wid, m.wid};
  EXPECT_TRUE(d.settle([&] { return listed(b, wl::EXCLUDE_DESKTOP, ours) == raised; }));
  EXPECT_EQ(listed(b, wl::ON_SCREEN_ONLY | wl::EXCLUDE_DESKTOP, ours), raised);
}

TYPED_TEST_P(BackendConformance, MinimisedWindowIsListedButNotOnScreen) {
  DesktopDriver& d = *this;
  Backend& b = d.backend();
  const Opened a = d.open("conf-minimised"), other = d.open("conf-shown");
  ASSERT_TRUE(entry_on_screen(b, a.wid));
  d.minimise(a);
  const std::vector<Wid> ours{a.wid, other.wid};
  EXPECT_EQ(listed(b, wl::EXCLUDE_DESKTOP, ours), (std::vector<Wid>{other.wid, a.wid}))
      << "a minimised window stays in the list";
  EXPECT_FALSE(entry_on_screen(b, a.wid));
  EXPECT_TRUE(entry_on_screen(b, other.wid));
  EXPECT_EQ(listed(b, wl::ON_SCREEN_ONLY | wl::EXCLUDE_DESKTOP, ours), std::vector<Wid>{other.wid});
}

TYPED_TEST_P(BackendConformance, DestroyedWindowIsGoneFromTheNextList) {
  DesktopDriver& d = *this;
  Backend& b = d.backend();
  const Opened gone = d.open("conf-destroyed"), kept = d.open("conf-kept");
  const std::vector<Wid> ours{gone.wid, kept.wid};
  ASSERT_EQ(listed(b, wl::EXCLUDE_DESKTOP, ours).size(), 2u);
  d.destroy(gone);
  EXPECT_EQ(listed(b, wl::EXCLUDE_DESKTOP, ours), std::vector<Wid>{kept.wid});
  EXPECT_EQ(listed(b, wl::ON_SCREEN_ONLY | wl::EXCLUDE_DESKTOP, ours), std::vector<Wid>{kept.wid});
  const std::optional<Value> only = b.window_list(wl::INCLUDING_WINDOW, gone.wid);
  ASSERT_TRUE(only && only->array());
  EXPECT_TRUE(only->array()->empty()) << "no entry for a destroyed window";
}

TYPED_TEST_P(BackendConformance, ActivationChangesTheFrontProcess) {
  DesktopDriver& d = *this;
  Backend& b = d.backend();
  std::vector<Pid> activated;
  const Observation observation{b, b.workspace_observe(note::ACTIVATED, [&](const WorkspaceNote& n) {
                                  if (n.app) activated.push_back(n.app->pid);
                                })};
  const Opened first = d.open("conf-first"), second = d.open("conf-second");
  ASSERT_TRUE(d.settle([&] { return front_process(b) == second.pid; })) << "a new program comes to the front";

  // The workspace's activation: the front process, the workspace and a notification agree,
  // and the application's window comes forward.
  ASSERT_TRUE(b.app_activate(first.pid));
  EXPECT_TRUE(d.settle([&] { return front_process(b) == first.pid; }));
  EXPECT_EQ(b.workspace_frontmost(), first.pid);
  EXPECT_TRUE(d.settle([&] { return !activated.empty() && activated.back() == first.pid; }));
  EXPECT_TRUE(d.settle([&] {
    return listed(b, wl::ON_SCREEN_ONLY | wl::EXCLUDE_DESKTOP, {first.wid, second.wid}) ==
           std::vector<Wid>{first.wid, second.wid};
  })) << "the application's window comes forward";

  // The window server's front-process call, as the focusing code makes it.
  ASSERT_TRUE(set_front_with_window(b, second));
  EXPECT_TRUE(d.settle([&] { return front_process(b) == second.pid; }));
  EXPECT_EQ(b.workspace_frontmost(), second.pid);
  EXPECT_TRUE(d.settle([&] { return !activated.empty() && activated.back() == second.pid; }));
}

TYPED_TEST_P(BackendConformance, HotKeyRegistrationRefusesATakenChord) {
  DesktopDriver& d = *this;
  Backend& b = d.backend();
  constexpr uint32_t J = 0x26, K = 0x28;  // virtual key codes
  constexpr uint32_t CONTROL_OPTION = keys::MASK_CONTROL | keys::MASK_OPTION, SHIFT = keys::MASK_SHIFT;
  constexpr uint32_t SIGNATURE = 0x6d727678;  // 'mrvx'

  // Taken by ourselves.
  HotKeyRef mine = 0, again = 0;
  ASSERT_EQ(b.hotkey_register(J, CONTROL_OPTION, {SIGNATURE, 1}, mine), 0);
  EXPECT_EQ(b.hotkey_register(J, CONTROL_OPTION, {SIGNATURE, 2}, again), HOT_KEY_EXISTS);
  HotKeyRef shifted = 0;
  EXPECT_EQ(b.hotkey_register(J, CONTROL_OPTION | SHIFT, {SIGNATURE, 3}, shifted), 0)
      << "the same key with other modifiers is another chord";
  EXPECT_EQ(b.hotkey_unregister(mine), 0);
  EXPECT_EQ(b.hotkey_register(J, CONTROL_OPTION, {SIGNATURE, 4}, again), 0) << "free once released";
  EXPECT_EQ(b.hotkey_unregister(again), 0);
  EXPECT_EQ(b.hotkey_unregister(shifted), 0);

  // Taken by another program.
  d.take_chord(K, CONTROL_OPTION);
  HotKeyRef theirs = 0;
  EXPECT_EQ(b.hotkey_register(K, CONTROL_OPTION, {SIGNATURE, 5}, theirs), HOT_KEY_EXISTS);
  d.release_chord();
  ASSERT_EQ(b.hotkey_register(K, CONTROL_OPTION, {SIGNATURE, 6}, theirs), 0);
  EXPECT_EQ(b.hotkey_unregister(theirs), 0);
}

TYPED_TEST_P(BackendConformance, SpacesOfAWindowOnAnotherDesktop) {
  DesktopDriver& d = *this;
  Backend& b = d.backend();
  const Desktops spaces = desktops(b);
  ASSERT_GE(spaces.user.size(), 3u) << "the desktop needs three user Spaces";
  auto current = private_fn(b.private_functions().CGSManagedDisplayGetCurrentSpace, "CGSManagedDisplayGetCurrentSpace");
  auto cid = private_fn(b.private_functions().CGSMainConnectionID, "CGSMainConnectionID");
  ASSERT_TRUE(current && cid);
  EXPECT_EQ((*current)((*cid)(), spaces.display), spaces.user[0]);

  const Opened here = d.open("conf-here"), away = d.open("conf-away", 1);
  EXPECT_TRUE(has(windows_on(b, spaces.user[0]), here.wid));
  EXPECT_FALSE(has(windows_on(b, spaces.user[0]), away.wid));
  EXPECT_TRUE(has(windows_on(b, spaces.user[1]), away.wid));
  EXPECT_FALSE(has(windows_on(b, spaces.user[1]), here.wid));
  EXPECT_TRUE(entry_on_screen(b, here.wid));
  EXPECT_FALSE(entry_on_screen(b, away.wid)) << "a window on a Space not shown is off screen";
  EXPECT_EQ(listed(b, wl::EXCLUDE_DESKTOP, {away.wid}), std::vector<Wid>{away.wid}) << "but listed";

  d.move_to_desktop(here, 2);
  EXPECT_TRUE(has(windows_on(b, spaces.user[2]), here.wid));
  EXPECT_FALSE(has(windows_on(b, spaces.user[0]), here.wid));
  EXPECT_FALSE(entry_on_screen(b, here.wid));
  EXPECT_EQ((*current)((*cid)(), spaces.display), spaces.user[0]) << "moving a window switches no Space";
}

REGISTER_TYPED_TEST_SUITE_P(BackendConformance, WindowListIsFrontToBack, MinimisedWindowIsListedButNotOnScreen,
                            DestroyedWindowIsGoneFromTheNextList, ActivationChangesTheFrontProcess,
                            HotKeyRegistrationRefusesATakenChord, SpacesOfAWindowOnAnotherDesktop);

}  // namespace mirvex::sys::conformance
