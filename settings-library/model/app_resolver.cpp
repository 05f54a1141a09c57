#include "model/app_resolver.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace mirvex::lib {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The main group's unlocalised Name and StartupWMClass.
std::pair<std::string, std::string> entry_fields(const fs::path& file) {
  std::ifstream in(file);
  std::string line, name, wm_class;
  bool main_group = false;
  while (std::getline(in, line)) {
    if (line.starts_with('[')) {
      main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!main_group) continue;
    if (line.starts_with("Name=") && name.empty()) name = line.substr(5);
    if (line.starts_with("StartupWMClass=") && wm_class.empty()) wm_class = line.substr(15);
  }
  return {name, wm_class};
}

}  // namespace

std::vector<fs::path> application_folders() {
  std::vector<fs::path> out;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data_home && *data_home == '/') out.push_back(fs::path(data_home) / "applications");
  else if (home && *home) out.push_back(fs::path(home) / ".local/share/applications");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view rest = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') out.push_back(fs::path(dir) / "applications");
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return out;
}

std::map<std::string, std::string, std::less<>> index_applications(const std::vector<fs::path>& folders) {
  std::map<std::string, std::string, std::less<>> index;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".desktop" || !it->is_regular_file(ec)) continue;
      const std::string id = it->path().stem().string();
      const auto [name, wm_class] = entry_fields(it->path());
      const std::string bundle = wm_class.empty() ? id : wm_class;
      index.emplace(lower(id), bundle);  // emplace: an earlier folder's entry stays
      if (!name.empty()) index.emplace(lower(name), bundle);
    }
  }
  return index;
}

raycast::BundleResolver resolver(std::map<std::string, std::string, std::less<>> index) {
  return [index = std::move(index)](std::string_view path) -> std::optional<std::string> {
    std::string name = fs::path(path).filename().string();
    if (name.ends_with(".app")) name.resize(name.size() - 4);
    const auto it = index.find(lower(name));
    if (it == index.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace mirvex::lib
