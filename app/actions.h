// Window actions from the open panel: close, minimise, full screen, hide and quit the selected
// item while the panel stays open. Application-level actions (hide, quit) run on the main
// thread through the running-application calls; window-level ones (close, minimise, full
// screen) run on one window-action thread fed first in, first out, through accessibility
// calls, so a slow or hung application never blocks the main thread. Every action, whatever
// its outcome, ends with one `Refresh` of the panel 150 ms after it finished; a failed one
// first takes back what the shell changed in its own bookkeeping (`ActionUndo`).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "app/state.h"
#include "core/entry_list.h"
#include "core/switcher.h"
#include "sys/port.h"

namespace mirvex::actions {

inline constexpr auto REFRESH_DELAY = std::chrono::milliseconds(150);
inline constexpr float AX_TIMEOUT = 0.25f;  // messaging timeout for another application

// Where the action thread looks first for a window's accessibility element (the accessibility
// worker's cache); without it, or when it knows nothing, the application's windows are
// searched. Called on the action thread.
using ElementLookup = std::function<std::optional<sys::AxElement>(Wid)>;

// One window-level action, moved to the action thread and (its undo) back.
struct Job {
  ActionUndo undo;
  Pid pid = 0;
  Wid wid = 0;
  Action action = Action::Close;
};

// The window-action thread and its first-in-first-out channel. The thread starts with the
// first job and serves every later one, one at a time in the order sent; each job's outcome is
// posted to the main queue (`finished`). The application owns one for the length of the run;
// destroying it lets the job in progress end (each accessibility call is bounded by the 0.25 s
// messaging timeout), drops the jobs not started and joins the thread; completions still on
// their way then find it gone and do nothing.
class Thread {
 public:
  explicit Thread(ElementLookup lookup = {});
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Any thread; returns at once.
  void send(Job job);
  // Blocks until every job sent so far has run and posted its outcome (tests, benchmarks).
  void wait_idle();

 private:
  void thread_main();
  bool perform(const Job& job) const;

  const ElementLookup lookup_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;          // guarded by mu_
  uint64_t sent_ = 0, done_ = 0;  // guarded by mu_
  bool stopping_ = false;         // guarded by mu_
  std::shared_ptr<const char> alive_ = std::make_shared<const char>();
  std::thread thread_;  // started by the first send (guarded by mu_)
};

// The shell's part of an `Act` effect: logs "action: {} on {}", starts the minimise or close
// bookkeeping the action implies (`begin_minimize` for a window that is not minimised,
// `begin_close` for the window the border outlines) and hands the action over to the
// `run_action` hook with the undo record of what it started.
void act(State& state, const Entry& entry, Action action);

// Carries the action out; returns at once. Main thread only.
void run(State& state, Action action, const Entry& entry, ActionUndo undo, Thread& thread);

// Main thread: a job's outcome. A failure takes the undo back; either way `Refresh` follows
// 150 ms later.
void finished(const ActionUndo& undo, bool ok);

// Takes back the shell's bookkeeping for an action that failed: `Deminimized` for the window
// being minimised, and the window being closed leaves the closing set and the border comes back.
void take_back(State& state, const ActionUndo& undo);

// Flips a boolean accessibility attribute of the window (a window without a value, or with a
// value of another type, is set to true); true when the window accepted the new value.
bool toggle(Pid pid, Wid wid, std::string_view attribute, const ElementLookup& lookup = {});

// The window's accessibility element: from the lookup, else found among the application's
// windows (messaging timeout 0.25 s); none when neither knows it or the application answered
// an error.
std::optional<sys::AxElement> element(Pid pid, Wid wid, const ElementLookup& lookup = {});

// "Close", "Minimize"... as the log lines name the actions.
const char* name(Action action);

}  // namespace mirvex::actions
