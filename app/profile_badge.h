// The badge images of browser windows with profiles: the profile's own picture from the
// browser's profile store, a coloured letter otherwise, and the incognito mark; pictures and
// the incognito mark are kept by key for the life of the process, letters are drawn again at
// each request so a picture added later is found. Main thread only.
#pragma once

#include <QImage>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/profile_badge.h"

namespace mirvex {

// The side of every badge image, in pixels.
constexpr int PROFILE_BADGE_PX = 64;

// The profile's picture, scaled to the badge; null when the store has none for the key, the
// file is missing or unreadable, or the image is larger than any real profile picture.
QImage profile_picture(const profile::Browser& browser, std::string_view key,
                       const std::optional<std::string>& config_home);
// A white letter on a disc of the key's colour; null when the profile name has no ASCII
// letter or digit.
QImage profile_initial(std::string_view key);
// The incognito mark: a light disc with a hat and glasses on the browser's dark grey.
QImage profile_incognito();

// The badge cache (the `AVATARS` of the design), one per application state.
class Avatars {
 public:
  // `config_home` is where browsers keep their folders (profile::config_home by default);
  // without one no pictures are found.
  explicit Avatars(std::optional<std::string> config_home = profile::config_home())
      : config_home_(std::move(config_home)) {}

  // The badge for `key` in `browser`'s windows; null hides the badge.
  QImage avatar(const profile::Browser& browser, const std::string& key);
  size_t kept() const { return kept_.size(); }

 private:
  std::optional<std::string> config_home_;
  // By browser folder and key: two browsers may both have a profile named "Work".
  std::map<std::pair<std::string, std::string>, QImage> kept_;
};

}  // namespace mirvex
