// The desktop's own bindings on the switcher's chords. While a trigger uses a chord the
// desktop binds to its own switcher (the home platform's ⌘Tab; on X11 the window manager's
// Alt+Tab or Super+Tab), the switcher turns that binding off through the desktop's settings
// and puts it back, exactly as it was, when the chord is no longer used and on every way out
// of the process. Every change is recorded in the preferences before it is made, so a run that
// died leaves enough behind for the next start, or `mirvex --restore`, to undo it. Where the
// desktop cannot be changed, or the chord stays held, the user is told which chord is taken
// and what to change.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/defaults.h"
#include "sys/port.h"

namespace mirvex::takeover {

// The preference key holding the changes made to the desktop's settings, in the order made:
// an array of dictionaries with "setting", and "before" and "after" when they were set.
inline constexpr const char* KEY = "takenDesktopBindings";
// How long a chord just freed may stay held: the window manager lets go of its grab when it
// has seen the change of its settings, which takes a moment.
inline constexpr auto RETRY_INTERVAL = std::chrono::milliseconds(100);
inline constexpr int RETRIES = 30;

// Puts back every change recorded in the preferences, newest first: a setting is put back
// while it still holds what the switcher wrote (a value the user chose since is left alone).
// Changes that could not be read or written stay recorded for a later attempt; the rest leave
// the record. Main thread, or a process of its own. Returns how many settings were put back.
size_t restore_saved();

// Main thread only; the input layer owns one.
class Takeover {
 public:
  Takeover();
  ~Takeover();
  Takeover(const Takeover&) = delete;
  Takeover& operator=(const Takeover&) = delete;

  // The chords the triggers use now (plain and with Shift). When the set changed: the earlier
  // changes are put back, then the desktop's bindings on these chords are turned off.
  void want(const std::vector<sys::Chord>& chords);
  // After registering: the trigger chords whose hot keys were refused, and those that
  // registered. A refused chord that was just freed is tried again (`resync`, after
  // RETRY_INTERVAL, at most RETRIES times); the others, and chords the desktop swallows
  // although they registered, are reported once each: logged and shown as a notification.
  void registered(const std::vector<sys::Chord>& refused, const std::vector<sys::Chord>& held,
                  std::function<void()> resync);
  // What the user should be told now, one text per taken chord, for the status item's tool tip
  // and the settings window.
  const std::vector<std::string>& conflicts() const { return conflicts_; }

 private:
  void put_back();
  std::string message(const sys::Chord& chord) const;

  Defaults prefs_;
  std::vector<sys::Chord> wanted_;
  std::set<sys::Chord> freed_;  // chords whose bindings the last `want` turned off
  int retries_ = 0;
  uint64_t retry_ = 0;  // generation of the pending retry; 0 none
  uint64_t retry_serial_ = 0;
  std::set<sys::Chord> reported_;
  std::vector<std::string> conflicts_;
  std::shared_ptr<const char> alive_ = std::make_shared<const char>();
};

}  // namespace mirvex::takeover
