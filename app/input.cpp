#include "app/input.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "app/hyper.h"
#include "app/private.h"
#include "app/ws.h"
#include "core/hyper_map.h"
#include "core/keys.h"
#include "core/log.h"

namespace mirvex::input {

namespace {

using sys::TapEvent;
using sys::TapType;
using namespace std::chrono_literals;

// The function keys an app hotkey may use without Command, Option or Control.
constexpr std::array<uint32_t, 20> BARE_FUNCTION_KEYS{64,  79,  80,  90,  96,  97,  98,  99,  100, 101,
                                                      103, 105, 106, 107, 109, 111, 113, 118, 120, 122};
constexpr sys::Duration REENABLE_DELAY = 1s;
constexpr sys::Duration POLL_INTERVAL = std::chrono::microseconds(16667);  // 1/60 s
// The shortest key-repeat interval the platform offers; a smaller answer would flood the queue.
constexpr sys::Duration MIN_REPEAT = 15ms;

void put_u64(Message& m, size_t at, uint64_t v) {
  for (size_t i = 0; i < 8; ++i) m[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t get_u64(const Message& m, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v |= uint64_t{m[at + i]} << (8 * i);
  return v;
}

}  // namespace

// ------------------------------------------------------------------ settings

std::vector<Wanted> wanted(const Settings& settings) {
  std::vector<Wanted> out;
  for (size_t slot = 0; slot < settings.shortcuts.size(); ++slot) {
    const Shortcut& s = settings.shortcuts[slot];
    if (!s.enabled || s.hold >= HOLD_MASKS.size() || s.key >= TRIGGER_KEYS.size()) continue;
    if (std::any_of(out.begin(), out.end(), [&](const Wanted& w) { return w.hold == s.hold && w.key == s.key; }))
      continue;
    out.push_back(Wanted{slot, s.hold, s.key});
  }
  return out;
}

std::vector<AppChord> app_wanted(const Settings& settings) {
  std::vector<AppChord> out;
  for (const AppHotkey& h : settings.appHotkeys) {
    const bool function_key =
        std::find(BARE_FUNCTION_KEYS.begin(), BARE_FUNCTION_KEYS.end(), h.code) != BARE_FUNCTION_KEYS.end();
    const bool usable = settings.appHotkeysOn && h.enabled && h.code <= 0x7F && h.mods != keys::MASK_COMMAND &&
                        h.mods != (keys::MASK_COMMAND | keys::MASK_SHIFT) &&
                        ((h.mods & keys::MASKS_HOLD) != 0 || function_key);
    out.push_back(usable ? AppChord{static_cast<int32_t>(h.code), h.mods} : AppChord{});
  }
  return out;
}

// ------------------------------------------------------------------ the layer: any thread

InputLayer::~InputLayer() {
  stop_modifier_poll();
  unregister_all();
  if (main_.tap_thread.joinable()) {
    sys::port().tap_release(both_.tap);
    main_.tap_thread.join();
  }
  both_.tap_alive = false;
  std::unique_lock lock(probes_.mu);
  probes_.stopping = true;
  probes_.cv.notify_all();
  probes_.cv.wait(lock, [&] { return probes_.running == 0; });
}

void InputLayer::post_main(sys::Task task, sys::Duration after) {
  sys::main_queue().post_after(after, [alive = std::weak_ptr<const char>(alive_), task = std::move(task)] {
    if (!alive.expired()) task();
  });
}

// Runs `f` on the main thread and waits for its result (from a probe thread only). None when
// the layer goes first: the main thread, busy destroying it, would never run `f`.
template <class F>
auto InputLayer::on_main_and_wait(F f) -> std::optional<decltype(f())> {
  using R = decltype(f());
  auto result = std::make_shared<std::optional<R>>();  // guarded by probes_.mu
  post_main([this, result, f = std::move(f)]() mutable {
    R r = f();
    std::lock_guard lock(probes_.mu);
    *result = std::move(r);
    probes_.cv.notify_all();
  });
  std::unique_lock lock(probes_.mu);
  probes_.cv.wait(lock, [&] { return result->has_value() || probes_.stopping; });
  return std::move(*result);
}

void InputLayer::send_input(const Input& input) {
  if (auto m = encode(input)) send(*m);
}

void InputLayer::send(const Message& message) {
  post_main([this, message] {
    if (!shared_ || !shared_->handler) return;
    if (std::optional<Input> input = decode(message)) shared_->handler(*input);
  });
}

bool InputLayer::session_active() const { return both_.active.load(); }

bool InputLayer::tap_alive() const { return both_.tap_alive; }

// ------------------------------------------------------------------ tap thread

void InputLayer::cancel_shift_repeat() { tap_.shift_repeat = 0; }

void InputLayer::shift_repeat_fire(uint64_t generation, sys::Duration interval) {
  if (tap_.shift_repeat != generation) return;
  if (!session_active()) {
    tap_.shift_repeat = 0;
    return;
  }
  send_input(in::Step{true});
  sys::port().tap_post_after(both_.tap, interval,
                             [this, generation, interval] { shift_repeat_fire(generation, interval); });
}

void InputLayer::start_shift_repeat() {
  const sys::KeyRepeat r = sys::port().key_repeat();
  const uint64_t generation = tap_.shift_repeat = ++tap_.repeat_serial;
  const sys::Duration interval = std::max(r.interval, MIN_REPEAT);
  sys::port().tap_post_after(both_.tap, std::max(r.delay, sys::Duration::zero()),
                             [this, generation, interval] { shift_repeat_fire(generation, interval); });
}

void InputLayer::reenable_fire() {
  sys::port().tap_enable(both_.tap, true);
  if (!sys::port().tap_enabled(both_.tap)) {
    sys::port().tap_post_after(both_.tap, REENABLE_DELAY, [this] { reenable_fire(); });
    return;
  }
  tap_.reenable_armed = false;
  log::log("input: event tap back on");
  both_.tap_alive = true;
}

void InputLayer::on_tap_disabled() {
  log::log("input: event tap disabled by system, re-enabling");
  tap_.swallowed.reset();
  sys::port().tap_enable(both_.tap, true);
  if (sys::port().tap_enabled(both_.tap)) return;
  log::log("input: event tap could not be re-enabled");
  both_.tap_alive = false;
  if (tap_.reenable_armed) return;  // one timer chain is enough
  tap_.reenable_armed = true;
  sys::port().tap_post_after(both_.tap, REENABLE_DELAY, [this] { reenable_fire(); });
}

// The short-lived thread after a click near the outlined window's title-bar buttons. It stops
// early, between its blocking calls, once the layer goes.
void InputLayer::probe_titlebar(Wid target, Point at) {
  auto stopping = [this] {
    std::lock_guard lock(probes_.mu);
    return probes_.stopping;
  };
  const std::optional<std::vector<WindowInfo>> list = ws::windows(ws::ON_SCREEN, true);
  if (!list || stopping()) return;
  auto w = std::find_if(list->begin(), list->end(), [&](const WindowInfo& i) { return i.wid == target; });
  if (w == list->end() || !shared_->titlebar_button_at) return;
  const Pid pid = w->pid;
  const TitlebarProbe& probe = shared_->titlebar_button_at;
  // Accessibility calls into the own process must come from its main thread.
  const std::optional<TitlebarHit> hit =
      pid == sys::port().self_pid()
          ? on_main_and_wait([&probe, pid, at] { return probe(pid, at); }).value_or(std::nullopt)
          : probe(pid, at);
  if (!hit || hit->wid != target || stopping()) return;
  const std::function<void(Wid)>& act = hit->button == Button::Close ? shared_->on_close : shared_->on_minimize;
  if (act)
    on_main_and_wait([&act, target] {
      act(target);
      return true;
    });
}

void InputLayer::on_click(Point at) {
  const Wid target = both_.border_target.load();
  if (!target) return;
  const Private& p = P();
  Rect r;
  if (p.SLSGetWindowBounds(p.CGSMainConnectionID(), target, r) != 0 || !(r.w > 0) || !(r.h > 0)) return;
  if (at.x < r.x || at.x > r.x + 88 || at.y < r.y || at.y > r.y + 56) return;
  {
    std::lock_guard lock(probes_.mu);
    if (probes_.stopping) return;
    ++probes_.running;
  }
  auto done = [this] {
    // The last touch of the layer: once the count is down it may go.
    std::lock_guard lock(probes_.mu);
    --probes_.running;
    probes_.cv.notify_all();
  };
  try {
    std::thread([this, target, at, done] {
      probe_titlebar(target, at);
      done();
    }).detach();
  } catch (...) {
    done();
    throw;
  }
}

void InputLayer::on_flags(const TapEvent& e) {
  const bool shift = e.flags & keys::FLAG_SHIFT;
  const bool active = session_active();
  if (!shift && tap_.shift_down) {
    tap_.shift_stepped = false;
    cancel_shift_repeat();
  } else if (shift && !tap_.shift_down) {
    const bool tap_back = active && both_.shift_tap_back;
    tap_.shift_stepped = tap_back;
    if (tap_back) {
      send_input(in::Step{true});
      start_shift_repeat();
    }
  }
  tap_.shift_down = shift;
  send_input(in::Modifiers{(e.flags & keys::FLAG_COMMAND) != 0, (e.flags & keys::FLAG_OPTION) != 0,
                           (e.flags & keys::FLAG_CONTROL) != 0});
}

// F18, the key the hyper mapping produces: posts the added modifiers' own key events.
void InputLayer::on_hyper_key(const TapEvent& e) {
  struct Mod {
    uint16_t code;
    uint64_t flag;
  };
  std::vector<Mod> mods{
      {keys::CONTROL, keys::FLAG_CONTROL}, {keys::OPTION, keys::FLAG_OPTION}, {keys::COMMAND, keys::FLAG_COMMAND}};
  if (both_.hyper_shift) mods.push_back({keys::SHIFT, keys::FLAG_SHIFT});
  if (e.type == TapType::KeyDown && !e.autorepeat && !tap_.hyper_down) {
    tap_.hyper_down = true;
    uint64_t held = 0;
    for (const Mod& m : mods) {
      held |= m.flag;
      sys::port().post_key(TapEvent{TapType::KeyDown, m.code, held, false, {}, {}});
    }
  } else if (e.type == TapType::KeyUp && tap_.hyper_down) {
    tap_.hyper_down = false;
    uint64_t held = 0;
    for (const Mod& m : mods) held |= m.flag;
    for (auto m = mods.rbegin(); m != mods.rend(); ++m) {
      held &= ~m->flag;
      sys::port().post_key(TapEvent{TapType::KeyUp, m->code, held, false, {}, {}});
    }
  }
}

// The trigger the chord of `k` and `flags` is, when its hot keys are registered.
bool InputLayer::is_trigger(uint16_t k, uint64_t flags) const {
  const auto key = std::find(TRIGGER_KEYS.begin(), TRIGGER_KEYS.end(), k);
  if (key == TRIGGER_KEYS.end()) return false;
  const uint64_t held = flags & keys::FLAGS_HOLD;
  const int hold = held == keys::FLAG_COMMAND ? 0 : held == keys::FLAG_OPTION ? 1 : held == keys::FLAG_CONTROL ? 2 : -1;
  return hold >= 0 && both_.triggers[static_cast<size_t>(hold) * 3 + static_cast<size_t>(key - TRIGGER_KEYS.begin())];
}

bool InputLayer::is_app_chord(uint16_t k, uint64_t flags) {
  const AppChord chord{static_cast<int32_t>(k), keys::carbon_mask(flags)};
  std::lock_guard lock(both_.chords_mu);
  return std::find(both_.app_chords.begin(), both_.app_chords.end(), chord) != both_.app_chords.end();
}

// A key the session takes (already marked swallowed): its message, if any.
void InputLayer::session_key(const TapEvent& e, uint16_t k, bool stepped) {
  const bool shift = e.flags & keys::FLAG_SHIFT;
  const std::optional<char32_t> typed = text(e);
  if ((e.flags & keys::FLAG_COMMAND) && (k == keys::COMMA || typed == U',' || typed == U';')) {
    send_input(in::Key{in::Key::ESCAPE});
    post_main([this] {
      if (shared_->open_settings) shared_->open_settings();
    });
    return;
  }
  switch (k) {
    case keys::RETURN:
    case keys::ENTER: send_input(in::Key{in::Key::RETURN}); return;
    case keys::ESCAPE: send_input(in::Key{in::Key::ESCAPE}); return;
    case keys::UP: send_input(in::Key{in::Key::UP}); return;
    case keys::DOWN: send_input(in::Key{in::Key::DOWN}); return;
    case keys::LEFT: send_input(in::Key{in::Key::LEFT}); return;
    case keys::RIGHT: send_input(in::Key{in::Key::RIGHT}); return;
    case keys::TAB:
      if (!stepped) send_input(in::Step{shift});
      return;
    case keys::DELETE: send_input(in::Backspace{}); return;
    default: break;
  }
  if (auto c = keys::letter(k)) send_input(in::Char{*c});
  else if (typed) send_input(in::Char{*typed});
}

std::optional<TapEvent> InputLayer::on_key_down(const TapEvent& e) {
  const bool stepped = tap_.shift_stepped;
  tap_.shift_stepped = false;
  cancel_shift_repeat();
  const uint16_t k = e.keycode & 0x7F;
  const bool active = session_active();
  const Wid target = both_.border_target.load();
  if (!active && target && !e.autorepeat && (e.flags & keys::FLAGS_ALL) == keys::FLAG_COMMAND) {
    const std::optional<char32_t> typed = text(e);
    const bool m = typed && *typed < 0x80 ? (*typed == U'm' || *typed == U'M') : k == keys::M;
    if (m)
      post_main([this, target] {
        if (shared_->on_minimize) shared_->on_minimize(target);
      });
  }
  if (!active) {
    if (tap_.swallowed[k]) return std::nullopt;
    return e;
  }
  const bool trigger = is_trigger(k, e.flags);
  if (trigger || is_app_chord(k, e.flags)) {
    if (e.autorepeat) {
      // Held trigger: step through; a held app hotkey steps forward whatever its modifiers.
      send_input(in::Step{trigger && (e.flags & keys::FLAG_SHIFT)});
      return std::nullopt;
    }
    // The registered hot key delivers a first press, unless a Shift tap already stepped.
    if (stepped) return std::nullopt;
    return e;
  }
  tap_.swallowed[k] = true;
  session_key(e, k, stepped);
  return std::nullopt;
}

void InputLayer::tap_main(std::promise<bool> answer) {
  const std::optional<sys::TapId> tap =
      sys::port().tap_create(sys::TAP_MASK, [this](const TapEvent& e) { return on_tap(e); });
  if (!tap) {
    log::log("input: CGEventTapCreate failed (Accessibility not granted?)");
    answer.set_value(false);
    return;
  }
  sys::port().tap_enable(*tap, true);
  log::log(fmt::format("input: event tap enabled={}", sys::port().tap_enabled(*tap)));
  both_.tap = *tap;
  answer.set_value(true);
  sys::port().tap_run(*tap);
}

std::optional<TapEvent> InputLayer::on_tap(const TapEvent& event) {
  switch (event.type) {
    case TapType::DisabledByTimeout:
    case TapType::DisabledByUserInput: on_tap_disabled(); return event;
    case TapType::LeftMouseDown: on_click(event.location); return event;
    case TapType::FlagsChanged: on_flags(event); return event;
    case TapType::KeyDown:
    case TapType::KeyUp: break;
  }
  // The F18 release also ends a hyper press begun before the hyper key was turned off, so the
  // posted modifiers never stay down.
  const bool hyper_on = both_.hyper_on;
  if (event.keycode == keys::F18 && (hyper_on || (tap_.hyper_down && event.type == TapType::KeyUp))) {
    on_hyper_key(event);
    return std::nullopt;
  }
  TapEvent e = event;
  if (hyper_on && tap_.hyper_down) e.flags |= both_.hyper_shift ? keys::FLAGS_ALL : keys::FLAGS_HOLD;
  if (e.type == TapType::KeyUp) {
    const uint16_t k = e.keycode & 0x7F;
    if (!tap_.swallowed[k]) return e;
    tap_.swallowed[k] = false;
    return std::nullopt;
  }
  return on_key_down(e);
}

// ------------------------------------------------------------------ main thread

void InputLayer::register_hotkey(uint32_t code, uint32_t mask, uint32_t id, int32_t& status) {
  sys::HotKeyRef ref = 0;
  status = sys::port().hotkey_register(code, mask, sys::HotKeyId{SIGNATURE, id}, ref);
  if (status == 0) main_.registered.push_back(ref);
}

void InputLayer::unregister_all() {
  for (sys::HotKeyRef ref : main_.registered) sys::port().hotkey_unregister(ref);
  main_.registered.clear();
  for (auto& t : both_.triggers) t = false;
}

bool InputLayer::start(Shared shared) {
  if (shared_) sys::stop("input::start called twice");
  shared_ = std::move(shared);
  return retry();
}

bool InputLayer::retry() {
  if (!main_.tap_thread.joinable()) {
    std::promise<bool> answer;
    std::future<bool> up = answer.get_future();
    std::thread thread(&InputLayer::tap_main, this, std::move(answer));
    if (!up.get()) {
      thread.join();  // it made no tap and has ended
      return false;
    }
    main_.tap_thread = std::move(thread);
  }
  if (!main_.handler) {
    // The handler runs on the main queue, where the layer also goes: it checks there.
    const int32_t status =
        sys::port().hotkey_install_handler([this, alive = std::weak_ptr<const char>(alive_)](sys::HotKeyId id) {
          if (!alive.expired()) on_hotkey(id);
        });
    log::log(fmt::format("input: InstallEventHandler status {}", status));
    main_.handler = status == 0;
    if (!main_.handler) {
      both_.tap_alive = false;
      return false;
    }
  }
  sync();
  both_.tap_alive = true;
  return true;
}

void InputLayer::apply(const Settings& settings) {
  both_.shift_tap_back = settings.shiftTapBack;
  both_.hyper_shift = settings.hyperShift;
  both_.hyper_on = hyper::usage(settings.hyperKey).has_value();
  hyper::map(settings.hyperKey);
  main_.wanted = wanted(settings);
  main_.app_wanted = app_wanted(settings);
  {
    std::lock_guard lock(both_.chords_mu);
    both_.app_chords = main_.app_wanted;
  }
  if (main_.handler) sync();
}

void InputLayer::sync() {
  unregister_all();

  // The desktop's own bindings on the trigger chords go off first, so that their grabs are free.
  std::vector<sys::Chord> chords;
  if (!main_.untrusted)
    for (const Wanted& w : main_.wanted)
      for (const uint32_t shift : {0u, keys::MASK_SHIFT})
        chords.push_back({TRIGGER_KEYS[w.key], HOLD_MASKS[w.hold] | shift});
  main_.takeover.want(chords);
  std::vector<sys::Chord> refused, held;

  bool command_tab = false;
  if (!main_.untrusted)
    for (const Wanted& w : main_.wanted) {
      const bool is_command_tab = w.hold == 0 && w.key == 0;
      if (main_.ignored) {
        command_tab |= is_command_tab;
        continue;
      }
      const uint32_t code = TRIGGER_KEYS[w.key], mask = HOLD_MASKS[w.hold];
      bool both = true;
      for (const uint32_t shift : {0u, keys::MASK_SHIFT}) {
        int32_t status = 0;
        register_hotkey(code, mask | shift, static_cast<uint32_t>(2 * w.slot + (shift ? 1 : 0)), status);
        log::log(fmt::format("input: RegisterEventHotKey slot={} mods={:#x} status {}", w.slot, mask | shift, status));
        both &= status == 0;
        (status == 0 ? held : refused).push_back({code, mask | shift});
      }
      if (both) {
        both_.triggers[w.hold * 3u + w.key] = true;
        command_tab |= is_command_tab;
      }
    }

  if (!main_.ignored && !main_.untrusted)
    for (size_t n = 0; n < main_.app_wanted.size(); ++n) {
      const AppChord& c = main_.app_wanted[n];
      if (c.code < 0) continue;
      int32_t status = 0;
      register_hotkey(static_cast<uint32_t>(c.code), c.mask, APP_ID_BASE + static_cast<uint32_t>(n), status);
      if (status != 0)
        log::log(fmt::format("input: app hotkey {} code={} mods={:#x} status {}", n, c.code, c.mask, status));
    }

  // While a trigger owns ⌘Tab (or the ignored front app should get it), the system's own
  // switcher must not take it.
  const Private& p = P();
  p.CGSSetSymbolicHotKeyEnabled(1, !command_tab);
  p.CGSSetSymbolicHotKeyEnabled(2, !command_tab);

  if (!main_.ignored && !main_.untrusted) main_.takeover.registered(refused, held, [this] { sync(); });
}

// Updates a flag that decides what registers; a change re-registers once the handler is up.
void InputLayer::set_flag(bool& flag, bool value, std::string_view line) {
  const bool changed = flag != value;
  flag = value;
  if (!changed || !main_.handler) return;
  log::log(line);
  sync();
}

void InputLayer::set_ignored(bool ignored) {
  set_flag(main_.ignored, ignored,
           ignored ? "input: shortcuts ignored for the front app" : "input: shortcuts restored");
}

void InputLayer::set_untrusted(bool untrusted) {
  set_flag(main_.untrusted, untrusted, untrusted ? "input: accessibility lost" : "input: accessibility back");
}

void InputLayer::set_session(bool open) {
  if (!shared_) return;
  if (both_.active.exchange(open) == open) return;
  if (main_.tap_thread.joinable() && !sys::port().tap_session(both_.tap, open) && open)
    log::log("input: keyboard not taken for the session; the modifier poll ends it");
}

void InputLayer::set_border_target(Wid wid) { both_.border_target = wid; }

void InputLayer::poll_fire(uint64_t generation) {
  if (main_.poll != generation) return;
  const uint64_t flags = sys::port().modifier_flags();
  const in::Modifiers now{(flags & keys::FLAG_COMMAND) != 0, (flags & keys::FLAG_OPTION) != 0,
                          (flags & keys::FLAG_CONTROL) != 0};
  std::optional<in::Modifiers>& last = main_.last_poll;
  if (!last || last->command != now.command || last->option != now.option || last->control != now.control) {
    last = now;
    if (shared_ && shared_->handler) shared_->handler(now);
  }
  if (main_.poll != generation) return;  // the handler stopped the poll
  post_main([this, generation] { poll_fire(generation); }, POLL_INTERVAL);
}

void InputLayer::start_modifier_poll() {
  main_.last_poll.reset();
  const uint64_t generation = main_.poll = ++main_.poll_serial;
  post_main([this, generation] { poll_fire(generation); });
}

void InputLayer::stop_modifier_poll() { main_.poll = 0; }

void InputLayer::set_app_handler(std::function<void(size_t)> on_app) { main_.on_app = std::move(on_app); }

void InputLayer::on_hotkey(sys::HotKeyId id) {
  if (id.signature != SIGNATURE) return;
  if (id.id < APP_ID_BASE) {
    const bool blind = !both_.tap_alive || sys::port().secure_input();
    send_input(in::Hotkey{(id.id & 1) != 0, blind, id.id / 2});
  } else if (main_.on_app) {
    post_main([this, n = size_t{id.id - APP_ID_BASE}] {
      if (main_.on_app) main_.on_app(n);
    });
  }
}

// ------------------------------------------------------------------ messages

std::optional<Message> encode(const Input& input) {
  Message m{};
  m[0] = static_cast<uint8_t>(input.index());
  if (auto* h = std::get_if<in::Hotkey>(&input)) {
    m[1] = h->backwards;
    m[2] = h->blind;
    put_u64(m, 8, h->slot);
  } else if (auto* a = std::get_if<in::AppHotkey>(&input)) {
    m[1] = a->front;
    put_u64(m, 8, a->slot);
  } else if (auto* s = std::get_if<in::Step>(&input)) {
    m[1] = s->backwards;
  } else if (auto* k = std::get_if<in::Key>(&input)) {
    m[1] = k->code;
  } else if (auto* c = std::get_if<in::Char>(&input)) {
    const uint32_t v = c->c;
    for (size_t i = 0; i < 4; ++i) m[4 + i] = static_cast<uint8_t>(v >> (8 * i));
  } else if (auto* mods = std::get_if<in::Modifiers>(&input)) {
    m[1] = mods->command;
    m[2] = mods->option;
    m[3] = mods->control;
  } else if (!std::holds_alternative<in::Backspace>(input)) {
    return std::nullopt;
  }
  return m;
}

std::optional<Input> decode(const Message& m) {
  switch (m[0]) {
    case 0: return in::Hotkey{m[1] != 0, m[2] != 0, static_cast<size_t>(get_u64(m, 8))};
    case 1: return in::AppHotkey{m[1] != 0, static_cast<size_t>(get_u64(m, 8))};
    case 2: return in::Step{m[1] != 0};
    case 3:
      if (m[1] > in::Key::ESCAPE) return std::nullopt;
      return in::Key{m[1]};
    case 4: return in::Backspace{};
    case 5: {
      uint32_t v = 0;
      for (size_t i = 0; i < 4; ++i) v |= uint32_t{m[4 + i]} << (8 * i);
      if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
      return in::Char{static_cast<char32_t>(v)};
    }
    case 6: return in::Modifiers{m[1] != 0, m[2] != 0, m[3] != 0};
    default: return std::nullopt;
  }
}

// ------------------------------------------------------------------ the tap

std::optional<char32_t> text(const TapEvent& event) {
  const std::u16string_view t = std::u16string_view(event.text).substr(0, 4);
  if (t.empty()) return std::nullopt;
  const char16_t u = t[0];
  if (u >= 0xD800 && u <= 0xDBFF) {
    if (t.size() < 2 || t[1] < 0xDC00 || t[1] > 0xDFFF) return std::nullopt;
    return static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (t[1] - 0xDC00));
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
  if (u < 32 || (u >= 127 && u <= 159)) return std::nullopt;
  return static_cast<char32_t>(u);
}

}  // namespace mirvex::input
