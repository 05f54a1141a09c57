#include "model/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace mirvex::lib {

namespace fs = std::filesystem;

namespace {

constexpr const char* OK_SYMBOL = "checkmark.circle.fill";
constexpr const char* FAIL_SYMBOL = "exclamationmark.triangle.fill";
// A settings file is a few kilobytes; refuse to read anything this large.
constexpr std::uintmax_t MAX_IMPORT_BYTES = 16 << 20;

// Writes `bytes` to a temporary file beside `file` and renames it over: the chosen file is
// either the old one or the whole new one. The error text, or empty.
std::string write_atomically(const fs::path& file, const std::string& bytes) {
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::string tmpl = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return std::strerror(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(tmpl.c_str());
      return why;
    }
    done += static_cast<size_t>(n);
  }
  // The new file is readable like any file the user makes (mkstemp makes it private).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(tmpl.c_str());
    return why;
  }
  if (::rename(tmpl.c_str(), file.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(tmpl.c_str());
    return why;
  }
  return {};
}

FileMessage failure(std::string text) { return {false, std::move(text), FAIL_SYMBOL}; }

}  // namespace

FileMessage export_settings(const Store& store, const fs::path& file) {
  const std::optional<plist::Dict> domain = store.defaults().persistent_domain();
  if (!domain && store.defaults().unreadable())
    return failure("Could not export: the settings file " + store.defaults().path().string() + " cannot be read.");
  const std::string why = write_atomically(file, plist::to_xml(plist::Value(domain.value_or(plist::Dict{}))));
  if (!why.empty()) return failure("Could not export: " + why);
  return {true, "Exported to " + file.filename().string() + ".", OK_SYMBOL};
}

FileMessage import_settings(Store& store, const fs::path& file) {
  const FileMessage refused = failure(file.filename().string() + " is not an mirvex settings file.");
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > MAX_IMPORT_BYTES) return refused;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) return refused;
  std::optional<plist::Value> value = plist::parse(bytes.str());
  plist::Dict* dict = value ? value->get<plist::Dict>() : nullptr;
  const plist::Value* shortcuts = dict ? plist::lookup(*dict, "shortcuts") : nullptr;
  if (!shortcuts || !shortcuts->get<plist::Array>()) return refused;
  if (!store.defaults().set_persistent_domain(std::move(*dict)))
    return failure("Could not import " + file.filename().string() + ": the settings file cannot be written.");
  store.onChange();
  return {true, "", ""};
}

void reset_settings(Store& store) {
  store.defaults().remove_persistent_domain();
  store.onChange();
}

}  // namespace mirvex::lib
