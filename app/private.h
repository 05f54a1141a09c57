// The private window-server and system functions the application needs at once, taken from the
// port's record (`sys::Backend::private_functions`) into one process-wide table `P` on first
// use. The fifteen required functions are always present once `P()` returns (a missing one
// stops the process); a group is present only when every member is; the optional ones may be
// absent and their features are skipped. The functions loaded where they are used
// (`SACLockScreenImmediate`, `CoreDockSendNotification`) are not in the table: their users take
// them from the port's record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sys/port.h"
#include "sys/symbols.h"

namespace mirvex {

struct Private {
  // Required.
  sys::fn::CGSMainConnectionID CGSMainConnectionID;
  sys::fn::CGSCopyManagedDisplaySpaces CGSCopyManagedDisplaySpaces;
  sys::fn::CGSManagedDisplayGetCurrentSpace CGSManagedDisplayGetCurrentSpace;
  sys::fn::CGSCopyWindowsWithOptionsAndTags CGSCopyWindowsWithOptionsAndTags;
  sys::fn::CGSSetSymbolicHotKeyEnabled CGSSetSymbolicHotKeyEnabled;
  sys::fn::GetProcessForPID GetProcessForPID;
  sys::fn::GetProcessPID GetProcessPID;
  sys::fn::_SLPSGetFrontProcess _SLPSGetFrontProcess;
  sys::fn::_SLPSSetFrontProcessWithOptions _SLPSSetFrontProcessWithOptions;
  sys::fn::SLPSPostEventRecordTo SLPSPostEventRecordTo;
  sys::fn::_AXUIElementGetWindow _AXUIElementGetWindow;
  sys::fn::_AXUIElementCreateWithRemoteToken _AXUIElementCreateWithRemoteToken;
  sys::fn::SLSRegisterConnectionNotifyProc SLSRegisterConnectionNotifyProc;
  sys::fn::SLSRequestNotificationsForWindows SLSRequestNotificationsForWindows;
  sys::fn::SLSGetWindowBounds SLSGetWindowBounds;

  // Optional.
  std::optional<sys::fn::SLSRegisterNotifyProc> SLSRegisterNotifyProc;
  std::optional<sys::fn::SLSWindowIteratorGetResolvedCornerRadii> SLSWindowIteratorGetResolvedCornerRadii;

  // Groups: all members or nothing.
  struct Query {
    sys::fn::SLSWindowQueryWindows SLSWindowQueryWindows;
    sys::fn::SLSWindowQueryResultCopyWindows SLSWindowQueryResultCopyWindows;
    sys::fn::SLSWindowIteratorAdvance SLSWindowIteratorAdvance;
    sys::fn::SLSWindowIteratorGetTags SLSWindowIteratorGetTags;
    sys::fn::SLSWindowIteratorGetAttributes SLSWindowIteratorGetAttributes;
    sys::fn::SLSWindowIteratorGetParentID SLSWindowIteratorGetParentID;
  };
  std::optional<Query> query;
  struct Spaces {
    sys::fn::SLSCopySpacesForWindows SLSCopySpacesForWindows;
    sys::fn::SLSMoveWindowsToManagedSpace SLSMoveWindowsToManagedSpace;
    sys::fn::SLSSetWindowTags SLSSetWindowTags;
  };
  std::optional<Spaces> spaces;
};

// The table, resolved once (thread-safe) on first use. Stops the process with
// "missing private symbols: " and the missing required names joined by ", ".
const Private& P();

// Takes the table from the port now, without stopping: the names of the required functions
// that are absent are appended to `missing`, in table order (their members stay empty).
Private resolve_private(std::vector<std::string>& missing);

}  // namespace mirvex
