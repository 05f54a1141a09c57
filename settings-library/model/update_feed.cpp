#include "model/update_feed.h"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>

namespace mirvex::update {

std::optional<Version> Version::parse(std::string_view text) {
  Version v;
  v.text_ = std::string(text);
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (part.empty() || part.size() > 10) return std::nullopt;
    uint32_t n = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    v.parts_.push_back(n);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (v.parts_.size() > 4) return std::nullopt;
  return v;
}

int compare(const Version& a, const Version& b) {
  const size_t n = std::max(a.parts_.size(), b.parts_.size());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t x = i < a.parts_.size() ? a.parts_[i] : 0;
    const uint32_t y = i < b.parts_.size() ? b.parts_[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
  static constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<unsigned char> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const size_t v = ALPHABET.find(c);
    if (v == std::string_view::npos) return std::nullopt;
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

namespace {

// One item, or the reason it is refused.
std::optional<FeedItem> parse_item(const nlohmann::json& j, size_t index, std::string& error) {
  const auto fail = [&](std::string_view what) {
    error = fmt::format("The update feed's item {} {}.", index + 1, what);
    return std::nullopt;
  };
  if (!j.is_object()) return fail("is not an object");
  const auto text = [&](const char* key) -> const std::string* {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const std::string* version = text("version");
  if (!version) return fail("has no version");
  std::optional<Version> v = Version::parse(*version);
  if (!v) return fail(fmt::format("has a version that is not a release number (\"{}\")", *version));
  const std::string* url = text("url");
  if (!url || url->empty()) return fail("has no package address");
  const auto size = j.find("size");
  if (size == j.end() || !size->is_number_unsigned() || size->get<uint64_t>() == 0) return fail("has no package size");
  const std::string* signature = text("signature");
  std::optional<std::vector<unsigned char>> sig = signature ? decode_base64(*signature) : std::nullopt;
  if (!sig || sig->size() != 64) return fail("has no valid Ed25519 signature");
  const std::string* notes = text("notes");
  return FeedItem{std::move(*v), *url, size->get<uint64_t>(), std::move(*sig), notes ? *notes : std::string()};
}

}  // namespace

FeedResult parse_feed(std::string_view json) {
  FeedResult r;
  const nlohmann::json doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    r.error = "The update feed is not valid JSON.";
    return r;
  }
  const auto items = doc.is_object() ? doc.find("items") : doc.end();
  if (items == doc.end() || !items->is_array()) {
    r.error = "The update feed has no list of items.";
    return r;
  }
  for (size_t i = 0; i < items->size(); ++i) {
    std::optional<FeedItem> item = parse_item((*items)[i], i, r.error);
    if (!item) {
      r.newest.reset();
      return r;
    }
    if (!r.newest || compare(item->version, r.newest->version) > 0) r.newest = std::move(item);
  }
  if (!r.newest) r.error = "The update feed lists no release.";
  return r;
}

}  // namespace mirvex::update
