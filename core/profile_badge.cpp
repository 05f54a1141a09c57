#include "core/profile_badge.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/log.h"

namespace mirvex::profile {
namespace {

struct Known {
  std::string_view bundle_id;
  Browser browser;
};
// Chrome under the home platform's identifier and under its X11 class; Chromium's class.
constexpr std::array<Known, 4> BROWSERS{{
    {"com.google.Chrome", {"Google Chrome", "google-chrome"}},
    {"Google-chrome", {"Google Chrome", "google-chrome"}},
    {"Chromium", {"Chromium", "chromium"}},
    {"chromium", {"Chromium", "chromium"}},
}};

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A profile folder name that stays inside the browser's folder.
bool plain_dir(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The whole file, or none (logged) when it is missing, unreadable or larger than the limit.
std::optional<std::string> read_limited(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;  // no browser profile store: nothing to say
  if (!S_ISREG(st.st_mode)) {
    log::log(fmt::format("profile: {} is not a file, ignored", path));
    return std::nullopt;
  }
  if (static_cast<size_t>(st.st_size) > LOCAL_STATE_MAX) {
    log::log(fmt::format("profile: {} is {} bytes, over the {} limit, ignored", path, st.st_size, LOCAL_STATE_MAX));
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    log::log(fmt::format("profile: cannot read {}", path));
    return std::nullopt;
  }
  // Read up to one byte past the limit: the file may have grown since it was measured.
  std::string text(LOCAL_STATE_MAX + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > LOCAL_STATE_MAX) {
    log::log(fmt::format("profile: {} grew over the {} limit while read, ignored", path, LOCAL_STATE_MAX));
    return std::nullopt;
  }
  return text;
}

}  // namespace

const Browser* browser_for(std::string_view bundle_id) {
  for (const Known& k : BROWSERS) {
    if (k.bundle_id == bundle_id) return &k.browser;
  }
  return nullptr;
}

TitleKey title_key(std::string_view bundle_id, std::string_view title) {
  const Browser* b = browser_for(bundle_id);
  if (!b) return {std::string(title), std::nullopt};
  const std::string incognito = fmt::format(" - {} (Incognito)", b->name);
  if (ends_with(title, incognito)) {
    return {std::string(title.substr(0, title.size() - incognito.size())), std::string(INCOGNITO)};
  }
  const std::string marker = fmt::format(" - {} - ", b->name);
  const size_t at = title.rfind(marker);
  if (at == std::string_view::npos) return {std::string(title), std::nullopt};
  return {std::string(title.substr(0, at)), std::string(title.substr(at + marker.size()))};
}

std::string profile_name(std::string_view key) {
  if (ends_with(key, ")")) {
    const std::string_view inner = key.substr(0, key.size() - 1);
    if (const size_t open = inner.rfind(" ("); open != std::string_view::npos) {
      return std::string(inner.substr(open + 2));
    }
  }
  return std::string(key);
}

std::optional<char> letter(std::string_view key) {
  for (char c : profile_name(key)) {
    if (!ascii_alnum(c)) continue;
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return std::nullopt;
}

size_t letter_colour(std::string_view key) {
  uint32_t h = 5381;
  for (unsigned char b : key) h = (h * 33) ^ b;
  return h % 8;
}

std::optional<std::string> config_home() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::string(xdg);
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config";
  return std::nullopt;
}

std::optional<std::string> profile_folder(std::string_view local_state, std::string_view name, std::string_view path) {
  // In the file's order: the first profile with the name wins.
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(local_state, nullptr, false);
  if (doc.is_discarded()) {
    log::log(fmt::format("profile: {} is not valid JSON, ignored", path));
    return std::nullopt;
  }
  const auto profile = doc.is_object() ? doc.find("profile") : doc.end();
  if (profile == doc.end() || !profile->is_object()) return std::nullopt;
  const auto cache = profile->find("info_cache");
  if (cache == profile->end() || !cache->is_object()) return std::nullopt;
  for (const auto& [folder, entry] : cache->items()) {
    if (!entry.is_object()) continue;
    const auto n = entry.find("name");
    if (n == entry.end() || !n->is_string() || n->get_ref<const std::string&>() != name) continue;
    if (!plain_dir(folder)) {
      log::log(fmt::format("profile: {} names a profile folder outside it, ignored", path));
      return std::nullopt;
    }
    return folder;
  }
  return std::nullopt;
}

std::optional<std::string> picture_path(const Browser& browser, std::string_view key, const std::string& config_home) {
  const std::string dir = fmt::format("{}/{}", config_home, browser.config_dir);
  const std::string path = dir + "/Local State";
  const std::optional<std::string> text = read_limited(path);
  if (!text) return std::nullopt;
  const auto folder = profile_folder(*text, profile_name(key), path);
  if (!folder) return std::nullopt;
  return fmt::format("{}/{}/Google Profile Picture.png", dir, *folder);
}

}  // namespace mirvex::profile
