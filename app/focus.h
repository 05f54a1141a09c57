// Window focusing: brings a window, or an application without a particular window, to the
// front with keyboard focus and confirms it. All blocking work runs on one focusing thread,
// which holds at most one waiting request; a newer request replaces a waiting one, and a
// request in progress gives up at its next currency check. Every request ends with exactly
// one report to the main queue; only the newest request's completion is ever called.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/entry_list.h"
#include "sys/port.h"

namespace mirvex::focus {

// Called on the main thread with whether the target ended up focused.
using Completion = std::function<void(bool ok)>;

// Where the focusing thread looks first for a window's accessibility element (the
// accessibility worker's cache); without it, or when it knows nothing, the application's
// "AXWindows" are searched. Called on the focusing thread.
using ElementLookup = std::function<std::optional<sys::AxElement>(Wid)>;

// The focusing thread and what it shares with the main thread. The application makes one at
// start-up and destroys it before the backend goes; `--focus` and tests make their own.
class Focuser {
 public:
  // Starts the focusing thread.
  explicit Focuser(ElementLookup lookup = {});
  // Main thread. The request in progress gives up at its next check, a waiting one is dropped
  // and no completion runs any more; the thread is joined.
  ~Focuser();
  Focuser(const Focuser&) = delete;
  Focuser& operator=(const Focuser&) = delete;

  // Main thread only. Takes the next generation, keeps `done` as the only completion (an older
  // one is dropped uncalled) and hands the target to the thread, replacing any request it has
  // not started yet.
  void focus(const Entry& target, Completion done);

  // The generation of the newest request; a request is current while its number equals it.
  uint64_t generation() const;

  // Whether the process `psn` is in front and its focused window is `wid`, polled every 5 ms
  // while request `gen` is current and until `limit`. A cannot-complete answer sets `hung`,
  // which ends the polling after the pass that saw it. Any thread.
  bool verify(uint64_t gen, const sys::Psn& psn, const sys::AxElement& app, Wid wid, std::chrono::milliseconds limit,
              bool& hung) const;

 private:
  struct Request {
    uint64_t gen = 0;
    Entry target;
  };
  // Main thread only: the newest request's generation and completion (DONE).
  struct MainSide {
    uint64_t gen = 0;
    Completion done;
  };
  // Between the main thread and the focusing thread.
  struct BothSides {
    std::atomic<uint64_t> generation{0};  // focus_generation
    std::mutex mu;
    std::condition_variable wake;
    std::optional<Request> pending;  // pending_focus, guarded by mu
    bool stopping = false;           // guarded by mu
  };

  bool current(uint64_t gen) const;
  void thread_main();
  bool run_app(const entry::App& target);
  bool run_window(uint64_t gen, const entry::Window& target);
  void unminimize(uint64_t gen, const sys::AxElement& window, Wid wid, std::chrono::steady_clock::time_point start,
                  bool& hung);
  void complete(uint64_t gen, bool ok);

  const ElementLookup lookup_;
  MainSide main_;
  BothSides both_;
  // The reports the thread posts run only while this lives (checked on the main thread).
  std::shared_ptr<const char> alive_ = std::make_shared<const char>();
  std::thread thread_;  // last: it starts once everything it reads is made
};

// --- The steps, usable on their own from a non-main thread.

// Makes the application the front process: the window server's front-process call first,
// then the application's own activation; each polled every 5 ms for up to 50 ms.
bool activate(Pid pid);

// "AXRaise" on the window element: the accessibility result code.
int32_t raise(const sys::AxElement& window);

// The element among the application's "AXWindows" whose window number is `wid`; none when
// it is not listed; the error code when the application answered one.
sys::AxResult<std::optional<sys::AxElement>> find_window(const sys::AxElement& app, Wid wid);

// One of the two event records that make `wid` the key window (`which` is 1 or 2).
sys::EventRecord event_record(Wid wid, uint8_t which);

}  // namespace mirvex::focus
