// The keyboard: the switcher's trigger chords and the per-app hotkeys as registered hot keys,
// the system's own ⌘Tab switched off while a trigger uses it, and the event tap on a thread
// of its own. While a switcher session is up the tap swallows the keys the session needs and
// sends them to the main thread as `Input`s; with none up it lets everything through except
// what it must finish swallowing. It also makes the hyper key's modifiers, turns a held Shift
// into backward steps, and watches clicks on the title-bar buttons of the window the focus
// border outlines. The restore guards (app/restore.h) give the system ⌘Tab back on every way
// out of the process.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/keys.h"
#include "core/settings.h"
#include "core/switcher.h"
#include "app/takeover.h"
#include "core/types.h"
#include "sys/port.h"

namespace mirvex::input {

// Which title-bar button a probe found, and on which window.
enum class Button : uint8_t { Close, Minimize };
struct TitlebarHit {
  Wid wid = 0;
  Button button = Button::Close;
};
// The accessibility probe `titlebar_button_at(pid, point)`: may block, never on the tap thread.
using TitlebarProbe = std::function<std::optional<TitlebarHit>(Pid, Point)>;

// What the application hands the input layer once, at `start`. Every callable runs on the
// main thread.
struct Shared {
  std::function<void(const Input&)> handler;  // every Input the layer produces (the sink)
  std::function<void(Wid)> on_close;          // a click on the close button of the border's window
  std::function<void(Wid)> on_minimize;       // its minimise button, or ⌘M while it is outlined
  std::function<void()> open_settings;        // ⌘, or ⌘; during a session
  TitlebarProbe titlebar_button_at;
};

// Trigger chords: `hold` 0 Command, 1 Option, 2 Control; `key` 0 Tab, 1 grave accent, 2 Space.
inline constexpr std::array<uint32_t, 3> HOLD_MASKS{keys::MASK_COMMAND, keys::MASK_OPTION, keys::MASK_CONTROL};
inline constexpr std::array<uint16_t, 3> TRIGGER_KEYS{keys::TAB, keys::GRAVE, keys::SPACE};
// Hot-key identifiers: signature "mrvx"; trigger slot s registers 2s (plain) and 2s+1
// (Shift); the per-app hotkey at position n registers APP_ID_BASE + n.
inline constexpr uint32_t SIGNATURE = 0x6D727678;
inline constexpr uint32_t APP_ID_BASE = 1000;

struct Wanted {
  uint64_t slot = 0;
  uint8_t hold = 0;
  uint8_t key = 0;
  bool operator==(const Wanted&) const = default;
};
struct AppChord {
  int32_t code = -1;  // -1: unusable, never registered
  uint32_t mask = 0;
  bool operator==(const AppChord&) const = default;
};
// The triggers the settings ask for: enabled slots in order, the first of each chord only.
std::vector<Wanted> wanted(const Settings& settings);
// One entry per `AppHotkey`, in order; unusable ones (disabled, ⌘ or ⌘⇧ alone, no ⌘/⌥/⌃ on a
// key that is not a function key, or app hotkeys off) are -1.
std::vector<AppChord> app_wanted(const Settings& settings);

// The 16-byte message a tap or hot-key input travels in: byte 0 the Input kind, then by kind
// (Hotkey: 1 backwards, 2 blind, 8-15 slot; AppHotkey: 1 front, 8-15 slot; Step: 1
// backwards; Key: 1 code; Char: 4-7 the scalar; Modifiers: 1-3 command, option, control).
using Message = std::array<uint8_t, 16>;
// Kinds 0 to 6 only; none for the pointer and refresh inputs.
std::optional<Message> encode(const Input& input);
// None for an unknown kind, a key code past escape or a character that is not a scalar value.
std::optional<Input> decode(const Message& message);

// The character a key event types: none for no text, control characters, and lone or
// malformed surrogates.
std::optional<char32_t> text(const sys::TapEvent& event);

// The input layer. The application makes one at start-up and destroys it before the backend
// goes; tests make their own. Three kinds of thread meet in it, and each part of its state
// names its thread: the main thread (registration, the hot-key handler, the modifier poll and
// every callable of `Shared`), the tap thread (the event tap's callback and timers), and
// short-lived title-bar probe threads.
class InputLayer {
 public:
  InputLayer() = default;
  // Main thread. Unregisters the hot keys, releases the tap and joins the tap thread, and waits
  // for the title-bar probes: nothing of the layer reaches the system port afterwards, and what
  // it left on the main queue does nothing.
  ~InputLayer();
  InputLayer(const InputLayer&) = delete;
  InputLayer& operator=(const InputLayer&) = delete;

  // Main thread, all of them unless noted.

  // Stores `shared` (stops the process with "input::start called twice" on a second call),
  // then `retry`.
  bool start(Shared shared);
  // Starts the tap thread and the hot-key handler when they are not yet up, then registers
  // the hot keys. True when all of it is up.
  bool retry();
  // Copies what the tap needs, remaps the hyper key, rebuilds the wanted triggers and app
  // chords, and re-registers when the handler is installed.
  void apply(const Settings& settings);
  // Re-registers every hot key and sets the system ⌘Tab and ⌘⇧Tab (symbolic hot keys 1, 2).
  void sync();
  // The front application is one the switcher ignores / accessibility permission is missing.
  void set_ignored(bool ignored);
  void set_untrusted(bool untrusted);
  // The switcher session opened or closed: sets the tap's session flag and, where the platform
  // needs it, takes or gives back the whole keyboard for the session.
  void set_session(bool open);
  // The window the focus border outlines, 0 for none: the tap watches its title-bar buttons
  // and ⌘M.
  void set_border_target(Wid wid);
  // While a session is up: reports the hold modifiers at once and then every 1/60 s when they
  // change, so their release is seen even when the tap misses it.
  void start_modifier_poll();
  void stop_modifier_poll();
  // The receiver of per-app hotkey positions, set once at start-up; called on the main queue.
  void set_app_handler(std::function<void(size_t)> on_app);

  // Main thread: what the user should be told about trigger chords the desktop holds (one text
  // per chord), for the status item and the settings window.
  const std::vector<std::string>& conflicts() const { return main_.takeover.conflicts(); }

  // Any thread: the tap and the hot-key handler are running.
  bool tap_alive() const;
  // Any thread: the main queue decodes the message and calls the handler.
  void send(const Message& message);

  // The callbacks: the event tap's (tap thread; none swallows the event) and the hot keys'
  // (main).
  std::optional<sys::TapEvent> on_tap(const sys::TapEvent& event);
  void on_hotkey(sys::HotKeyId id);

 private:
  // Main thread only.
  struct MainSide {
    std::vector<Wanted> wanted;
    std::vector<AppChord> app_wanted;
    std::vector<sys::HotKeyRef> registered;
    bool ignored = false, untrusted = false, handler = false;
    std::thread tap_thread;  // joinable while the tap thread runs its loop
    std::function<void(size_t)> on_app;
    uint64_t poll = 0;  // generation of the running poll; 0 when stopped
    uint64_t poll_serial = 0;
    std::optional<in::Modifiers> last_poll;  // none: the reset mark
    takeover::Takeover takeover;             // the desktop's own bindings on the trigger chords
  };
  // Tap thread only.
  struct TapSide {
    std::bitset<128> swallowed;  // key codes whose release (and repeats) must be swallowed
    bool hyper_down = false, shift_down = false, shift_stepped = false;
    uint64_t shift_repeat = 0;  // generation of the armed Shift repeat; 0 none
    uint64_t repeat_serial = 0;
    bool reenable_armed = false;
  };
  // Written on one side, read on the other.
  struct BothSides {
    std::array<std::atomic<bool>, 9> triggers{};  // hold * 3 + key, set by the main thread
    std::atomic<bool> active{false};              // a switcher session is up (main)
    std::atomic<bool> tap_alive{false};           // both
    std::atomic<bool> shift_tap_back{true}, hyper_shift{false}, hyper_on{false};  // main
    std::atomic<Wid> border_target{0};                                            // main
    std::mutex chords_mu;
    std::vector<AppChord> app_chords;  // guarded by chords_mu; main writes
    // Written by the tap thread before it answers `retry`, read-only afterwards.
    sys::TapId tap = 0;
  };
  // The short-lived title-bar probe threads, counted so that the layer can wait for them.
  struct Probes {
    std::mutex mu;
    std::condition_variable cv;
    int running = 0;
    bool stopping = false;  // the layer goes: probes stop and stop waiting for the main thread
  };

  void post_main(sys::Task task, sys::Duration after = {});
  template <class F>
  auto on_main_and_wait(F f) -> std::optional<decltype(f())>;
  void send_input(const Input& input);
  bool session_active() const;
  void register_hotkey(uint32_t code, uint32_t mask, uint32_t id, int32_t& status);
  void set_flag(bool& flag, bool value, std::string_view line);
  void poll_fire(uint64_t generation);
  void unregister_all();

  void tap_main(std::promise<bool> answer);  // the tap thread
  void cancel_shift_repeat();
  void shift_repeat_fire(uint64_t generation, sys::Duration interval);
  void start_shift_repeat();
  void reenable_fire();
  void on_tap_disabled();
  void on_click(Point at);
  void probe_titlebar(Wid target, Point at);
  void on_flags(const sys::TapEvent& e);
  void on_hyper_key(const sys::TapEvent& e);
  bool is_trigger(uint16_t k, uint64_t flags) const;
  bool is_app_chord(uint16_t k, uint64_t flags);
  void session_key(const sys::TapEvent& e, uint16_t k, bool stepped);
  std::optional<sys::TapEvent> on_key_down(const sys::TapEvent& e);

  // Set once by `start`, before the tap thread exists; read-only afterwards, on every thread.
  std::optional<Shared> shared_;
  MainSide main_;
  TapSide tap_;
  BothSides both_;
  Probes probes_;
  // What the layer posts to the main queue runs only while this lives (checked there, on the
  // main thread, where the layer is also destroyed).
  std::shared_ptr<const char> alive_ = std::make_shared<const char>();
};

}  // namespace mirvex::input
