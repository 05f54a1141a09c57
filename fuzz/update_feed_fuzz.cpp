// The update feed comes from the network: any text must give the newest well-formed release or
// a message, never both and never neither. The base64 reader and the release numbers it rests
// on are checked on the same bytes, and an input that starts with 0x01 goes through the
// signature check as well (signed here with a fixed key, so a true answer is expected too).
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "model/update_feed.h"
#include "model/update_signature.h"

namespace {

using namespace mirvex::update;

void check(bool ok) {
  if (!ok) std::abort();
}

std::string encode_base64(const std::vector<unsigned char>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), int(bytes.size()));
  out.resize(size_t(n));
  return out;
}

void check_feed(std::string_view text) {
  const FeedResult r = parse_feed(text);
  check(r.newest.has_value() != !r.error.empty());
  if (!r.newest) return;
  const FeedItem& item = *r.newest;
  check(item.signature.size() == 64 && item.size > 0 && !item.url.empty());
  const std::optional<Version> again = Version::parse(item.version.text());
  check(again && compare(*again, item.version) == 0);
  // The newest is at least as new as every item the feed lists.
  const nlohmann::json doc = nlohmann::json::parse(text);
  for (const nlohmann::json& j : doc["items"]) {
    const std::optional<Version> v = Version::parse(j["version"].get<std::string>());
    check(v && compare(*v, item.version) <= 0);
  }
}

void check_base64(std::string_view text) {
  const std::optional<std::vector<unsigned char>> bytes = decode_base64(text);
  const std::optional<std::vector<unsigned char>> key = decode_public_key(text);
  check(key.has_value() == (bytes && bytes->size() == 32));
  if (!bytes) return;
  std::string_view digits = text;
  while (!digits.empty() && digits.back() == '=') digits.remove_suffix(1);
  check(bytes->size() == digits.size() * 6 / 8);
  check(decode_base64(encode_base64(*bytes)) == bytes);
}

// Two release numbers: the input's first line and the rest.
void check_versions(std::string_view text) {
  const size_t nl = text.find('\n');
  const std::string_view first = text.substr(0, nl);
  const std::optional<Version> a = Version::parse(first);
  if (a) check(a->text() == first && compare(*a, *a) == 0);
  if (nl == std::string_view::npos || !a) return;
  const std::optional<Version> b = Version::parse(text.substr(nl + 1));
  if (b) check(compare(*a, *b) == -compare(*b, *a));
}

void check_signature(std::span<const unsigned char> message) {
  static constexpr std::array<unsigned char, 32> SEED{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                                      17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, SEED.data(), SEED.size()), &EVP_PKEY_free);
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::vector<unsigned char> signature(64);
  size_t length = signature.size();
  check(key && ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) == 1 && length == 64);
  std::vector<unsigned char> pub(32);
  length = pub.size();
  check(EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &length) == 1);
  // The key as a release carries it, in base64.
  const std::optional<std::vector<unsigned char>> carried = decode_public_key(encode_base64(pub));
  check(carried == pub);
  check(verify_ed25519(*carried, message, signature));
  if (!message.empty()) {
    std::vector<unsigned char> changed(message.begin(), message.end());
    changed[changed.size() / 2] ^= 0x01;
    check(!verify_ed25519(*carried, changed, signature));
  }
  // Key and signature taken from the input itself: any answer, but no crash.
  if (message.size() >= 96) verify_ed25519(message.first(32), message.subspan(96), message.subspan(32, 64));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_feed(text);
  check_base64(text);
  check_versions(text);
  if (size > 0 && data[0] == 0x01) check_signature(std::span<const unsigned char>(data + 1, size - 1));
  return 0;
}
