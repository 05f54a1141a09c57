// The update feed: a small JSON document that a release publishes beside its packages.
//
//   {"items": [{"version": "0.2.0",
//               "url": "https://example.org/mirvex_0.2.0_amd64.deb",
//               "size": 1234567,
//               "signature": "<base64 of the 64-byte Ed25519 signature of the package>",
//               "notes": "<p>What changed</p>"}]}
//
// Only the newest item matters; "notes" is optional (HTML). Everything here is plain data: the
// feed is fetched, and the package verified, elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvex::update {

// A release version: one to four dot-separated decimal numbers ("0.2", "1.10.3").
class Version {
 public:
  // Nothing for any other text (signs, suffixes, empty parts, numbers past 32 bits).
  static std::optional<Version> parse(std::string_view text);
  const std::string& text() const { return text_; }
  // Numeric, part by part; missing parts count as 0 ("1.2" == "1.2.0").
  friend int compare(const Version& a, const Version& b);

 private:
  std::vector<uint32_t> parts_;
  std::string text_;
};

struct FeedItem {
  Version version;
  std::string url;
  uint64_t size = 0;
  std::vector<unsigned char> signature;  // 64 bytes
  std::string notes;                     // HTML, may be empty
};

// The newest item of a feed, or a message that says what is wrong with it. Every item must be
// well formed (a feed with one broken item is not trusted for the others).
struct FeedResult {
  std::optional<FeedItem> newest;
  std::string error;
};
FeedResult parse_feed(std::string_view json);

// Standard base64 (with or without padding, no white space inside); nothing when malformed.
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text);

}  // namespace mirvex::update
