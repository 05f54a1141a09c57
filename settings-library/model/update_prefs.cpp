#include "model/update_prefs.h"

#include <utility>

namespace mirvex::update {

namespace {
constexpr std::string_view AUTOMATIC = "updateAutomaticChecks";
constexpr std::string_view SKIPPED = "updateSkippedVersion";
constexpr std::string_view LAST_CHECK = "updateLastCheck";
}  // namespace

UpdatePrefs::UpdatePrefs(Defaults defaults) : defaults_(std::move(defaults)) {}

bool UpdatePrefs::automatic() const { return !automatic_decided() || defaults_.boolean(AUTOMATIC); }
bool UpdatePrefs::automatic_decided() const { return defaults_.has(AUTOMATIC); }
void UpdatePrefs::set_automatic(bool on) { defaults_.set(AUTOMATIC, on); }
std::string UpdatePrefs::skipped() const { return defaults_.string(SKIPPED).value_or(""); }
void UpdatePrefs::set_skipped(const std::string& version) { defaults_.set(SKIPPED, version); }
int64_t UpdatePrefs::last_check() const { return defaults_.integer(LAST_CHECK); }
void UpdatePrefs::set_last_check(int64_t seconds) { defaults_.set(LAST_CHECK, seconds); }

}  // namespace mirvex::update
