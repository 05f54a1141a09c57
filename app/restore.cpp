#include "app/restore.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>

#include "app/hyper.h"
#include "app/private.h"
#include "app/takeover.h"
#include "sys/port.h"

extern char** environ;

namespace mirvex::input {

namespace {

constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGTRAP};

// Resolved at install time and never freed, so a signal handler only has to call it.
const sys::fn::CGSSetSymbolicHotKeyEnabled* SET_SYMBOLIC = nullptr;
struct sigaction PREVIOUS[NSIG];
std::terminate_handler PREVIOUS_TERMINATE = nullptr;
bool INSTALLED = false;
bool RESTORED = false;
std::atomic<bool> DESKTOP_TAKEN{false};
// The restore command, built before anything is taken and never freed, so a signal handler
// only reads it.
std::atomic<char**> RESTORE_ARGV{nullptr};

// Async-signal-safe: runs the restore command and waits for it, 5 s at most. A raw fork (no
// fork handlers of the C library or the sanitizers run) followed at once by execve.
void run_restore_command() {
  char** const argv = RESTORE_ARGV.load();
  if (!DESKTOP_TAKEN.load() || !argv) return;
  const int saved_errno = errno;
  const long child = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
  if (child < 0) {
    errno = saved_errno;
    return;
  }
  if (child == 0) {
    sigset_t none;  // the handler's blocked signal would otherwise stay blocked across execve
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv, environ);
    ::_exit(127);
  }
  const pid_t pid = static_cast<pid_t>(child);
  for (int waited = 0; waited < 500; ++waited) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) {
      errno = saved_errno;
      return;
    }
    const timespec tick{0, 10'000'000};
    ::nanosleep(&tick, nullptr);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  errno = saved_errno;
}

// Async-signal-safe as long as the platform function is.
void enable_system_switcher() {
  if (const sys::fn::CGSSetSymbolicHotKeyEnabled* set = SET_SYMBOLIC) {
    (*set)(1, true);
    (*set)(2, true);
  }
}

void on_exit() { restore(); }

// The fatal-error paths: the process's state is not to be trusted, so the desktop's bindings
// are put back by a process of its own.
void on_fatal() {
  enable_system_switcher();
  sys::port().restore_on_signal();
  run_restore_command();
}

void on_terminate() {
  on_fatal();
  if (PREVIOUS_TERMINATE) PREVIOUS_TERMINATE();
  std::abort();
}

}  // namespace

void install_restore_guards() {
  if (INSTALLED) return;
  INSTALLED = true;
  SET_SYMBOLIC = new sys::fn::CGSSetSymbolicHotKeyEnabled(P().CGSSetSymbolicHotKeyEnabled);
  if (!RESTORE_ARGV.load()) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) set_restore_command({self.string(), "--restore"});
  }
  std::atexit(on_exit);
  for (const int sig : SIGNALS) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    // A process started under nohup (say) must keep ignoring its hang-up.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    PREVIOUS[sig] = old;
    struct sigaction guard {};
    guard.sa_handler = on_signal;
    sigemptyset(&guard.sa_mask);
    ::sigaction(sig, &guard, nullptr);
  }
  sys::set_stop_hook(on_fatal);
  PREVIOUS_TERMINATE = std::set_terminate(on_terminate);
}

void restore() {
  if (RESTORED) return;
  RESTORED = true;
  enable_system_switcher();
  takeover::restore_saved();
  if (hyper::mapped_on()) hyper::map(0);
}

void set_desktop_taken(bool taken) { DESKTOP_TAKEN = taken; }

void set_restore_command(std::vector<std::string> argv) {
  if (argv.empty()) return;
  char** out = new char*[argv.size() + 1];  // kept for the life of the process
  for (size_t i = 0; i < argv.size(); ++i) out[i] = ::strdup(argv[i].c_str());
  out[argv.size()] = nullptr;
  RESTORE_ARGV = out;
}

void on_signal(int sig) {
  enable_system_switcher();
  sys::port().restore_on_signal();
  run_restore_command();
  ::sigaction(sig, &PREVIOUS[sig], nullptr);
  ::raise(sig);  // delivered when this handler returns, with the previous disposition
}

}  // namespace mirvex::input
