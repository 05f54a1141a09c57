#include "app/actions.h"

#include <fmt/format.h>

#include <variant>

#include "app/app.h"
#include "app/border.h"
#include "app/focus.h"
#include "app/summon.h"
#include "core/log.h"

namespace mirvex::actions {

namespace {

void refresh_later() {
  sys::main_queue().post_after(REFRESH_DELAY, [] {
    if (has_state()) on_input(in::Refresh{});
  });
}

// The close button pressed: true when the application accepted the press.
bool close_window(Pid pid, Wid wid, const ElementLookup& lookup) {
  if (std::optional<sys::AxElement> window = element(pid, wid, lookup)) {
    auto button = sys::port().ax_copy(*window, sys::ax::CLOSE_BUTTON);
    if (const sys::AxElement* b = button.ok() ? button.value().element() : nullptr) {
      const int32_t rc = sys::port().ax_perform(*b, sys::ax::PRESS);
      log::log(fmt::format("action: close {}: {}", wid, rc));
      return rc == sys::ax_error::SUCCESS;
    }
  }
  log::log(fmt::format("action: close {}: no close button", wid));
  return false;
}

}  // namespace

const char* name(Action a) {
  switch (a) {
    case Action::Close: return "Close";
    case Action::Minimize: return "Minimize";
    case Action::Fullscreen: return "Fullscreen";
    case Action::Hide: return "Hide";
    case Action::Quit: return "Quit";
  }
  return "?";
}

Thread::Thread(ElementLookup lookup) : lookup_(std::move(lookup)) {}

Thread::~Thread() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  idle_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Thread::send(Job job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
    ++sent_;
    if (!thread_.joinable()) thread_ = std::thread([this] { thread_main(); });
  }
  wake_.notify_one();
}

void Thread::wait_idle() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [&] { return done_ == sent_ || stopping_; });
}

void Thread::thread_main() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    const bool ok = perform(job);
    sys::main_queue().post([alive = std::weak_ptr<const char>(alive_), undo = job.undo, ok] {
      if (!alive.expired()) finished(undo, ok);
    });
    {
      std::lock_guard lock(mu_);
      ++done_;
    }
    idle_.notify_all();
  }
}

bool Thread::perform(const Job& job) const {
  switch (job.action) {
    case Action::Close: return close_window(job.pid, job.wid, lookup_);
    case Action::Minimize: return toggle(job.pid, job.wid, sys::ax::MINIMIZED, lookup_);
    case Action::Fullscreen: return toggle(job.pid, job.wid, sys::ax::FULLSCREEN, lookup_);
    case Action::Hide:
    case Action::Quit: break;  // application-level: never sent here
  }
  return false;
}

void act(State& s, const Entry& entry, Action action) {
  log::log(fmt::format("action: {} on {}", name(action), to_string(entry)));
  ActionUndo undo;
  if (const auto* w = std::get_if<entry::Window>(&entry)) {
    if (action == Action::Minimize) {
      auto it = s.model.windows.find(w->wid);
      const bool minimized = it != s.model.windows.end() ? it->second.minimized : w->minimized;
      if (!minimized) {
        begin_minimize(s, w->wid);
        undo.minimizing = w->wid;
      }
    } else if (action == Action::Close && s.border_target == w->wid) {
      border::begin_close(s, w->wid);
      undo.closing = w->wid;
    }
  }
  fire(s.hooks.run_action, s, entry, action, undo);
}

void run(State& s, Action action, const Entry& entry, ActionUndo undo, Thread& thread) {
  const Pid pid = entry_pid(entry);
  bool ok = false;
  if (action == Action::Hide) {
    if (std::optional<sys::AppInfo> app = sys::port().running_app(pid))
      ok = app->hidden ? sys::port().app_unhide(pid) : sys::port().app_hide(pid);
  } else if (action == Action::Quit) {
    ok = sys::port().running_app(pid) && sys::port().app_terminate(pid);
  } else if (const auto* w = std::get_if<entry::Window>(&entry)) {
    thread.send(Job{undo, pid, w->wid, action});
    return;
  }
  if (!ok) take_back(s, undo);
  refresh_later();
}

void finished(const ActionUndo& undo, bool ok) {
  if (!has_state()) return;
  if (!ok) with_state([&](State& s) { take_back(s, undo); });
  refresh_later();
}

void take_back(State& s, const ActionUndo& undo) {
  if (undo.minimizing) {
    s.minimizing.erase(*undo.minimizing);
    s.model.apply(ev::Deminimized{*undo.minimizing});
    update_border(s);
  }
  if (undo.closing) {
    s.closing.erase(*undo.closing);
    update_border(s);
  }
}

bool toggle(Pid pid, Wid wid, std::string_view attribute, const ElementLookup& lookup) {
  std::optional<sys::AxElement> window = element(pid, wid, lookup);
  if (!window) {
    log::log(fmt::format("action: {} {}: no element", attribute, wid));
    return false;
  }
  auto read = sys::port().ax_copy(*window, attribute);
  if (!read.ok() && read.error() != sys::ax_error::NO_VALUE) {
    log::log(fmt::format("action: {} {}: read {}", attribute, wid, read.error()));
    return false;
  }
  const bool* was = read.ok() ? read.value().boolean() : nullptr;
  const bool next = was ? !*was : true;
  const int32_t rc = sys::port().ax_set(*window, attribute, sys::Value(next));
  log::log(fmt::format("action: {} {} -> {}: {}", attribute, wid, next, rc));
  return rc == sys::ax_error::SUCCESS;
}

std::optional<sys::AxElement> element(Pid pid, Wid wid, const ElementLookup& lookup) {
  if (lookup)
    if (std::optional<sys::AxElement> cached = lookup(wid)) return cached;
  sys::AxElement app = sys::port().ax_app(pid);
  sys::port().ax_set_timeout(app, AX_TIMEOUT);
  auto found = focus::find_window(app, wid);
  return found.ok() ? found.value() : std::nullopt;
}

}  // namespace mirvex::actions
