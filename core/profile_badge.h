// Browser profile badges without pictures: which windows belong to a browser with profiles,
// the profile key a window's title ends with, the letter and colour of a profile without a
// picture, and where a profile's picture lies according to the browser's own profile store
// ("Local State", read only). Drawing and caching the badge images is the application's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirvex::profile {

// A browser whose windows carry their profile in the title.
struct Browser {
  std::string_view name;        // as it appears in titles: "Google Chrome"
  std::string_view config_dir;  // its folder under the user's configuration folder
};

// The browser whose application has this bundle identifier (on X11 the WM_CLASS class), or
// none: only these windows get badges.
const Browser* browser_for(std::string_view bundle_id);

// The key of incognito windows.
inline constexpr std::string_view INCOGNITO = "(Incognito)";

struct TitleKey {
  std::string title;               // what the row shows
  std::optional<std::string> key;  // the profile key, when the title names one
};

// Splits a browser window's title into the page title and the profile key: "Inbox - Google
// Chrome - Work" → ("Inbox", "Work"); "Docs - Google Chrome (Incognito)" → ("Docs",
// "(Incognito)"). The split is at the last marker, so a page title that itself contains one
// stays whole. Titles of other applications are returned unchanged.
TitleKey title_key(std::string_view bundle_id, std::string_view title);

// The profile name in a key: "Personal (Work)" → "Work", otherwise the whole key.
std::string profile_name(std::string_view key);

// The letter of a letter badge: the profile name's first ASCII letter (lower-cased) or digit.
std::optional<char> letter(std::string_view key);
// The letter badge's colour, an index into blue, purple, pink, orange, green, teal, indigo,
// red: the djb2-xor hash of the whole key, modulo 8, so one key always gets one colour.
size_t letter_colour(std::string_view key);

// Local State files larger than this are refused rather than parsed.
inline constexpr size_t LOCAL_STATE_MAX = size_t{16} << 20;

// The user's configuration folder: $XDG_CONFIG_HOME, else $HOME/.config; none without either.
std::optional<std::string> config_home();

// The folder of the first profile (in the file's order) named `name` in the text of a "Local
// State" file (`path`, for the log), when it is a plain folder name; none otherwise (logged
// when the text is not JSON or the folder would lead outside).
std::optional<std::string> profile_folder(std::string_view local_state, std::string_view name, std::string_view path);

// The picture file of the profile `key` names, from the browser's "Local State" under
// `config_home`: the first profile folder (in the file's order) whose "name" is the key's
// profile name, followed by "/Google Profile Picture.png". None when the file is missing, too
// large or not the expected JSON (each logged), or when no profile has that name. Whether
// the picture exists is the caller's to find out. Never writes or locks the file.
std::optional<std::string> picture_path(const Browser& browser, std::string_view key, const std::string& config_home);

}  // namespace mirvex::profile
