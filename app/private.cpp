#include "app/private.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace mirvex {

// Each table member takes the port's member of the same name, so a macro spells it once.
#define MIRVEX_NEED(name) need(t.name, f.name)
#define MIRVEX_MEMBER(group, name) member(group.name, f.name)

Private resolve_private(std::vector<std::string>& missing) {
  const sys::PrivateFunctions f = sys::port().private_functions();
  // A required function: taken, and its name noted when it is absent.
  auto need = [&]<class F>(F& slot, const F& found) {
    if (!found) missing.emplace_back(sys::private_function_name(f, found));
    slot = found;
  };
  // A group member: the group stays complete only while every member is present.
  bool complete = true;
  auto member = [&]<class F>(F& slot, const F& found) {
    complete = complete && static_cast<bool>(found);
    slot = found;
  };
  auto optional = []<class F>(const F& found) { return found ? std::optional<F>(found) : std::nullopt; };

  Private t;
  MIRVEX_NEED(CGSMainConnectionID);
  MIRVEX_NEED(CGSCopyManagedDisplaySpaces);
  MIRVEX_NEED(CGSManagedDisplayGetCurrentSpace);
  MIRVEX_NEED(CGSCopyWindowsWithOptionsAndTags);
  MIRVEX_NEED(CGSSetSymbolicHotKeyEnabled);
  MIRVEX_NEED(GetProcessForPID);
  MIRVEX_NEED(GetProcessPID);
  MIRVEX_NEED(_SLPSGetFrontProcess);
  MIRVEX_NEED(_SLPSSetFrontProcessWithOptions);
  MIRVEX_NEED(SLPSPostEventRecordTo);
  MIRVEX_NEED(_AXUIElementGetWindow);
  MIRVEX_NEED(_AXUIElementCreateWithRemoteToken);
  MIRVEX_NEED(SLSRegisterConnectionNotifyProc);
  MIRVEX_NEED(SLSRequestNotificationsForWindows);
  MIRVEX_NEED(SLSGetWindowBounds);

  t.SLSRegisterNotifyProc = optional(f.SLSRegisterNotifyProc);
  t.SLSWindowIteratorGetResolvedCornerRadii = optional(f.SLSWindowIteratorGetResolvedCornerRadii);

  Private::Query q;
  MIRVEX_MEMBER(q, SLSWindowQueryWindows);
  MIRVEX_MEMBER(q, SLSWindowQueryResultCopyWindows);
  MIRVEX_MEMBER(q, SLSWindowIteratorAdvance);
  MIRVEX_MEMBER(q, SLSWindowIteratorGetTags);
  MIRVEX_MEMBER(q, SLSWindowIteratorGetAttributes);
  MIRVEX_MEMBER(q, SLSWindowIteratorGetParentID);
  if (complete) t.query = std::move(q);

  complete = true;
  Private::Spaces s;
  MIRVEX_MEMBER(s, SLSCopySpacesForWindows);
  MIRVEX_MEMBER(s, SLSMoveWindowsToManagedSpace);
  MIRVEX_MEMBER(s, SLSSetWindowTags);
  if (complete) t.spaces = std::move(s);
  return t;
}

#undef MIRVEX_NEED
#undef MIRVEX_MEMBER

const Private& P() {
  static const Private table = [] {
    std::vector<std::string> missing;
    Private t = resolve_private(missing);
    if (!missing.empty()) sys::stop(fmt::format("missing private symbols: {}", fmt::join(missing, ", ")));
    return t;
  }();
  return table;
}

}  // namespace mirvex
