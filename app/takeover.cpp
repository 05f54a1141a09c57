#include "app/takeover.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/restore.h"
#include "core/key_names.h"
#include "core/log.h"
#include "sys/main_queue.h"

namespace mirvex::takeover {

namespace {

using sys::BindingChange;
using sys::Chord;

plist::Dict to_dict(const BindingChange& c) {
  plist::Dict d{{"setting", c.setting}};
  if (c.before) d["before"] = *c.before;
  if (c.after) d["after"] = *c.after;
  return d;
}

std::optional<std::string> text_of(const plist::Dict& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end()) return std::nullopt;
  return coerce_string(&it->second);
}

std::vector<BindingChange> recorded(const Defaults& prefs) {
  std::vector<BindingChange> out;
  for (const plist::Dict& d : prefs.list(KEY)) {
    std::optional<std::string> setting = text_of(d, "setting");
    if (!setting || setting->empty()) continue;  // unreadable: nothing to put back
    out.push_back({*setting, text_of(d, "before"), text_of(d, "after"), {}});
  }
  return out;
}

bool record(Defaults& prefs, const std::vector<BindingChange>& changes) {
  input::set_desktop_taken(!changes.empty());
  if (changes.empty()) return prefs.remove(KEY);
  plist::Array list;
  for (const BindingChange& c : changes) list.emplace_back(to_dict(c));
  return prefs.set(KEY, std::move(list));
}

std::string show(const std::optional<std::string>& v) { return v ? *v : "(unset)"; }

// Puts back the changes newest first; answers those that must stay recorded.
std::vector<BindingChange> put_back(const std::vector<BindingChange>& changes) {
  sys::Backend& port = sys::port();
  std::vector<BindingChange> left;
  for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
    const std::optional<std::optional<std::string>> now = port.desktop_setting(c->setting);
    if (!now) {
      log::log(fmt::format("takeover: {} cannot be read; kept for a later restore", c->setting));
      left.insert(left.begin(), *c);
    } else if (*now == c->before) {
      // Already as it was (the change never landed, or something put it back).
    } else if (*now != c->after) {
      log::log(fmt::format("takeover: {} was changed since ({}), left as it is", c->setting, show(*now)));
    } else if (port.desktop_setting_set(c->setting, c->before)) {
      log::log(fmt::format("takeover: {} back to {}", c->setting, show(c->before)));
    } else {
      log::log(fmt::format("takeover: {} could not be put back; kept for a later restore", c->setting));
      left.insert(left.begin(), *c);
    }
  }
  return left;
}

}  // namespace

size_t restore_saved() {
  Defaults prefs;
  const std::vector<BindingChange> changes = recorded(prefs);
  if (changes.empty() && !prefs.has(KEY)) return 0;
  const std::vector<BindingChange> left = put_back(changes);
  record(prefs, left);
  return changes.size() - left.size();
}

Takeover::Takeover() = default;
Takeover::~Takeover() = default;

void Takeover::put_back() {
  const std::vector<BindingChange> changes = recorded(prefs_);
  if (changes.empty()) return;
  record(prefs_, takeover::put_back(changes));
}

void Takeover::want(const std::vector<Chord>& chords) {
  if (chords == wanted_) return;
  wanted_ = chords;
  freed_.clear();
  retries_ = 0;
  retry_ = 0;
  put_back();
  if (chords.empty()) return;

  sys::Backend& port = sys::port();
  const sys::DesktopBindings plan = port.desktop_bindings(chords);
  if (plan.changes.empty()) return;
  // Recorded before anything changes: a run that dies halfway still leaves the way back.
  std::vector<BindingChange> all = recorded(prefs_);
  all.insert(all.end(), plan.changes.begin(), plan.changes.end());
  if (!record(prefs_, all)) {
    log::log("takeover: the preferences cannot be written; the desktop's bindings are left on");
    return;
  }
  for (const BindingChange& c : plan.changes) {
    if (!port.desktop_setting_set(c.setting, c.after)) {
      log::log(fmt::format("takeover: {} could not be changed", c.setting));
      continue;
    }
    log::log(fmt::format("takeover: {} {} → {}", plan.desktop, c.setting, show(c.after)));
    freed_.insert(c.chords.begin(), c.chords.end());
  }
}

void Takeover::registered(const std::vector<Chord>& refused, const std::vector<Chord>& held,
                          std::function<void()> resync) {
  const bool waiting =
      std::any_of(refused.begin(), refused.end(), [this](const Chord& c) { return freed_.count(c) > 0; });
  if (waiting && retries_ < RETRIES) {
    ++retries_;
    const uint64_t generation = retry_ = ++retry_serial_;
    sys::main_queue().post_after(
        RETRY_INTERVAL, [this, generation, resync = std::move(resync), alive = std::weak_ptr<const char>(alive_)] {
          if (!alive.expired() && retry_ == generation) resync();
        });
    return;
  }
  retry_ = 0;

  std::vector<Chord> taken = refused;
  for (const Chord& c : sys::port().desktop_swallowed(held)) taken.push_back(c);
  std::sort(taken.begin(), taken.end());
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
  conflicts_.clear();
  for (const Chord& c : taken) {
    const std::string text = message(c);
    conflicts_.push_back(text);
    if (!reported_.insert(c).second) continue;
    log::log("takeover: " + text);
    if (!sys::port().notify_user("mirvex: shortcut taken", text))
      log::log("takeover: no notification service took the message");
  }
}

std::string Takeover::message(const Chord& chord) const {
  if (std::optional<std::string> advice = sys::port().desktop_binding_advice(chord)) return *advice;
  return fmt::format("{} is held by another program, so the switcher cannot use it.",
                     keys::label(chord.keycode, chord.mask));
}

}  // namespace mirvex::takeover
