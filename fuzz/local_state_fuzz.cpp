// A browser's "Local State" is another program's file: any text must give a profile folder or
// none, and a folder given is one plain name inside the browser's folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/log.h"
#include "core/profile_badge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirvex::log::set_system_sink([](std::string_view) {});
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The profile names seeds use, and one taken from the input's first bytes.
  for (const std::string_view name : {std::string_view("Person 1"), std::string_view("Work"), text.substr(0, 4)}) {
    const auto folder = mirvex::profile::profile_folder(text, name, "Local State");
    if (folder && (folder->empty() || *folder == "." || *folder == ".." || folder->find('/') != std::string::npos ||
                   folder->find('\0') != std::string::npos))
      std::abort();
  }
  return 0;
}
