// The updater's own settings, kept in the shared preferences domain under keys of its own
// (the program never reads them):
//   updateAutomaticChecks  bool, default true: check once a day without being asked
//   updateSkippedVersion   text: the release the user chose to skip; automatic checks ignore it
//   updateLastCheck        integer, seconds since the epoch of the last completed check
#pragma once

#include <cstdint>
#include <string>

#include "core/defaults.h"

namespace mirvex::update {

class UpdatePrefs {
 public:
  explicit UpdatePrefs(Defaults defaults);

  bool automatic() const;
  bool automatic_decided() const;  // set once, by the user or by the first start
  void set_automatic(bool on);
  std::string skipped() const;  // empty for none
  void set_skipped(const std::string& version);
  int64_t last_check() const;  // 0 for never
  void set_last_check(int64_t seconds);

 private:
  Defaults defaults_;
};

}  // namespace mirvex::update
