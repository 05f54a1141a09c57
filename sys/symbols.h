// The private window-server and system functions, as the port offers them: one record of
// typed function objects, `PrivateFunctions`, that each backend fills
// (`Backend::private_functions`). A function the platform lacks is an empty member; a call
// reaches the backend's implementation through its member, never through a name.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sys/value.h"

namespace mirvex::sys {

using Cid = int32_t;  // window-server connection

// Process serial number.
struct Psn {
  uint32_t high = 0, low = 0;
  bool operator==(const Psn&) const = default;
};

// One window-query iteration (opaque to callers; a backend reads the fields it set).
struct WindowQuery {
  std::vector<Wid> wids;
};
struct WindowIterator {
  std::vector<Wid> wids;
  size_t next = 0;  // index of the window after the current one; 0 = before the first
};

// A window-server notification: event number and its raw payload (layouts as the platform
// gives them: per-window events start with the 32-bit wid, system window events carry it at
// byte 8). Delivered on the main queue.
using NotifyProc = std::function<void(uint32_t event, std::span<const uint8_t> data)>;

// The event record posted to a process to make a window key.
using EventRecord = std::array<uint8_t, 248>;
// The remote token from which an accessibility element can be made.
using RemoteToken = std::array<uint8_t, 20>;

namespace fn {
// Return codes follow the platform: 0 is success for every int32_t result.
using CGSMainConnectionID = std::function<Cid()>;
// Displays: [{"Display Identifier": text, "Spaces": [{"id64": n, "type": n}, ...]}, ...].
using CGSCopyManagedDisplaySpaces = std::function<std::optional<Value>(Cid)>;
using CGSManagedDisplayGetCurrentSpace = std::function<SpaceId(Cid, const std::string& display)>;
// (cid, owner, [Space], options, set tags, clear tags) -> array of window numbers, or none.
using CGSCopyWindowsWithOptionsAndTags = std::function<std::optional<Value>(
    Cid, uint32_t owner, const Value& spaces, uint32_t options, uint64_t& set_tags, uint64_t& clear_tags)>;
using CGSSetSymbolicHotKeyEnabled = std::function<int32_t(int32_t hotkey, bool enabled)>;
using GetProcessForPID = std::function<int32_t(Pid, Psn&)>;
using GetProcessPID = std::function<int32_t(const Psn&, Pid&)>;
using _SLPSGetFrontProcess = std::function<int32_t(Psn&)>;
using _SLPSSetFrontProcessWithOptions = std::function<int32_t(const Psn&, Wid, uint32_t options)>;
using SLPSPostEventRecordTo = std::function<int32_t(const Psn&, const EventRecord&)>;
using _AXUIElementGetWindow = std::function<int32_t(const AxElement&, Wid&)>;
using _AXUIElementCreateWithRemoteToken = std::function<std::optional<AxElement>(const RemoteToken&)>;
using SLSRegisterConnectionNotifyProc = std::function<int32_t(Cid, NotifyProc, uint32_t event)>;
using SLSRegisterNotifyProc = std::function<int32_t(NotifyProc, uint32_t event)>;
using SLSRequestNotificationsForWindows = std::function<int32_t(Cid, const std::vector<Wid>&)>;
using SLSGetWindowBounds = std::function<int32_t(Cid, Wid, Rect&)>;
// Window-query group.
using SLSWindowQueryWindows = std::function<std::optional<WindowQuery>(Cid, const Value& wids, int32_t count)>;
using SLSWindowQueryResultCopyWindows = std::function<std::optional<WindowIterator>(const WindowQuery&)>;
using SLSWindowIteratorAdvance = std::function<bool(WindowIterator&)>;
using SLSWindowIteratorGetTags = std::function<uint64_t(const WindowIterator&)>;
using SLSWindowIteratorGetAttributes = std::function<uint32_t(const WindowIterator&)>;
using SLSWindowIteratorGetParentID = std::function<Wid(const WindowIterator&)>;
using SLSWindowIteratorGetResolvedCornerRadii = std::function<std::optional<Value>(const WindowIterator&)>;
// Space group.
using SLSCopySpacesForWindows = std::function<std::optional<Value>(Cid, uint32_t mask, const Value& wids)>;
using SLSMoveWindowsToManagedSpace = std::function<void(Cid, const Value& wids, SpaceId)>;
using SLSSetWindowTags = std::function<int32_t(Cid, Wid, uint64_t tags, int32_t bits)>;
// Loaded where used.
using SACLockScreenImmediate = std::function<int32_t()>;
using CoreDockSendNotification = std::function<int32_t(const std::string& name, int32_t arg)>;
}  // namespace fn

// Every function under the platform's own name, in the platform's table order. On the home
// platform they are resolved from SkyLight
// ("/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight") and ApplicationServices
// ("/System/Library/Frameworks/ApplicationServices.framework/ApplicationServices");
// `SACLockScreenImmediate` from the login library
// ("/System/Library/PrivateFrameworks/login.framework/Versions/Current/login") and
// `CoreDockSendNotification` from the global namespace, both loaded where they are used.
struct PrivateFunctions {
  fn::CGSMainConnectionID CGSMainConnectionID;
  fn::CGSCopyManagedDisplaySpaces CGSCopyManagedDisplaySpaces;
  fn::CGSManagedDisplayGetCurrentSpace CGSManagedDisplayGetCurrentSpace;
  fn::CGSCopyWindowsWithOptionsAndTags CGSCopyWindowsWithOptionsAndTags;
  fn::CGSSetSymbolicHotKeyEnabled CGSSetSymbolicHotKeyEnabled;
  fn::GetProcessForPID GetProcessForPID;
  fn::GetProcessPID GetProcessPID;
  fn::_SLPSGetFrontProcess _SLPSGetFrontProcess;
  fn::_SLPSSetFrontProcessWithOptions _SLPSSetFrontProcessWithOptions;
  fn::SLPSPostEventRecordTo SLPSPostEventRecordTo;
  fn::_AXUIElementGetWindow _AXUIElementGetWindow;
  fn::_AXUIElementCreateWithRemoteToken _AXUIElementCreateWithRemoteToken;
  fn::SLSRegisterConnectionNotifyProc SLSRegisterConnectionNotifyProc;
  fn::SLSRegisterNotifyProc SLSRegisterNotifyProc;
  fn::SLSRequestNotificationsForWindows SLSRequestNotificationsForWindows;
  fn::SLSGetWindowBounds SLSGetWindowBounds;
  // Window-query group, and the iterator's corner radii (not of the group).
  fn::SLSWindowQueryWindows SLSWindowQueryWindows;
  fn::SLSWindowQueryResultCopyWindows SLSWindowQueryResultCopyWindows;
  fn::SLSWindowIteratorAdvance SLSWindowIteratorAdvance;
  fn::SLSWindowIteratorGetTags SLSWindowIteratorGetTags;
  fn::SLSWindowIteratorGetAttributes SLSWindowIteratorGetAttributes;
  fn::SLSWindowIteratorGetParentID SLSWindowIteratorGetParentID;
  fn::SLSWindowIteratorGetResolvedCornerRadii SLSWindowIteratorGetResolvedCornerRadii;
  // Space group.
  fn::SLSCopySpacesForWindows SLSCopySpacesForWindows;
  fn::SLSMoveWindowsToManagedSpace SLSMoveWindowsToManagedSpace;
  fn::SLSSetWindowTags SLSSetWindowTags;
  // Loaded where used.
  fn::SACLockScreenImmediate SACLockScreenImmediate;
  fn::CoreDockSendNotification CoreDockSendNotification;
};

// Each member of `functions` (a PrivateFunctions, const or not) with its name, in table order:
// `visit(name, member)`. The only place where the functions are named as text, for what must
// name them: reports of the missing ones and the simulated desktop's faults. The macro makes
// each name the member's own.
#define MIRVEX_VISIT(name) visit(#name, functions.name)
template <class Functions, class Visit>
requires std::is_same_v<std::remove_const_t<Functions>, PrivateFunctions>
void each_private_function(Functions& functions, Visit&& visit) {
  MIRVEX_VISIT(CGSMainConnectionID);
  MIRVEX_VISIT(CGSCopyManagedDisplaySpaces);
  MIRVEX_VISIT(CGSManagedDisplayGetCurrentSpace);
  MIRVEX_VISIT(CGSCopyWindowsWithOptionsAndTags);
  MIRVEX_VISIT(CGSSetSymbolicHotKeyEnabled);
  MIRVEX_VISIT(GetProcessForPID);
  MIRVEX_VISIT(GetProcessPID);
  MIRVEX_VISIT(_SLPSGetFrontProcess);
  MIRVEX_VISIT(_SLPSSetFrontProcessWithOptions);
  MIRVEX_VISIT(SLPSPostEventRecordTo);
  MIRVEX_VISIT(_AXUIElementGetWindow);
  MIRVEX_VISIT(_AXUIElementCreateWithRemoteToken);
  MIRVEX_VISIT(SLSRegisterConnectionNotifyProc);
  MIRVEX_VISIT(SLSRegisterNotifyProc);
  MIRVEX_VISIT(SLSRequestNotificationsForWindows);
  MIRVEX_VISIT(SLSGetWindowBounds);
  MIRVEX_VISIT(SLSWindowQueryWindows);
  MIRVEX_VISIT(SLSWindowQueryResultCopyWindows);
  MIRVEX_VISIT(SLSWindowIteratorAdvance);
  MIRVEX_VISIT(SLSWindowIteratorGetTags);
  MIRVEX_VISIT(SLSWindowIteratorGetAttributes);
  MIRVEX_VISIT(SLSWindowIteratorGetParentID);
  MIRVEX_VISIT(SLSWindowIteratorGetResolvedCornerRadii);
  MIRVEX_VISIT(SLSCopySpacesForWindows);
  MIRVEX_VISIT(SLSMoveWindowsToManagedSpace);
  MIRVEX_VISIT(SLSSetWindowTags);
  MIRVEX_VISIT(SACLockScreenImmediate);
  MIRVEX_VISIT(CoreDockSendNotification);
}
#undef MIRVEX_VISIT

// The platform's name of `member`, one of the members of `functions`.
template <class F>
std::string_view private_function_name(const PrivateFunctions& functions, const F& member) {
  std::string_view found;
  each_private_function(functions, [&](std::string_view name, const auto& m) {
    if (static_cast<const void*>(&m) == static_cast<const void*>(&member)) found = name;
  });
  return found;
}

}  // namespace mirvex::sys
