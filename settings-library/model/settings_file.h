// The settings file: the whole preferences domain exported as an XML property list, imported
// back, or reset. The General pane's buttons choose the file; these do the work and say what
// to show.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "model/store.h"

namespace mirvex::lib {

// What the General pane shows after a file operation.
struct FileMessage {
  bool ok = false;
  std::string text;    // empty after a successful import
  std::string symbol;  // "checkmark.circle.fill" or "exclamationmark.triangle.fill"
};

inline constexpr const char* EXPORT_NAME = "mirvex.plist";  // the name the save panel proposes

// Writes the persistent domain (an empty dictionary when there is none) to `file`, atomically:
// "Exported to mirvex.plist." or "Could not export: …". A domain file that exists but cannot be
// read is not exported as an empty one: that is a failure.
FileMessage export_settings(const Store& store, const std::filesystem::path& file);

// Replaces the persistent domain with the file's dictionary and runs onChange, when the file
// parses as a property-list dictionary with a `shortcuts` array. Otherwise, unreadable files
// included, nothing changes: "<file name> is not an mirvex settings file.".
FileMessage import_settings(Store& store, const std::filesystem::path& file);

// Removes the persistent domain (after the pane's confirmation) and runs onChange.
void reset_settings(Store& store);

}  // namespace mirvex::lib
