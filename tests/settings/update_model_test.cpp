// The updater's plain logic: release numbers, the feed, Ed25519 verification (keys made here,
// at test time) and the updater's own preferences.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/update_feed.h"
#include "model/update_prefs.h"
#include "model/update_signature.h"

namespace mirvex::update {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(UpdateVersion, ComparesNumerically) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  for (const Case& c : {Case{"0.1.0", "0.1.0", 0}, Case{"0.1", "0.1.0", 0}, Case{"0.2.0", "0.10.0", -1},
                        Case{"1.0", "0.99.99", 1}, Case{"1.2.3.4", "1.2.3", 1}, Case{"0.0.9", "0.1.0", -1}}) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const auto a = Version::parse(c.a), b = Version::parse(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compare(*a, *b), c.order);
    EXPECT_EQ(compare(*b, *a), -c.order);
  }
}

TEST(UpdateVersion, RefusesWhatIsNotAReleaseNumber) {
  for (const char* text :
       {"", ".", "1.", ".1", "1..2", "v1.2", "1.2-rc1", "-1", "+1", "1.2.3.4.5", "1 .2", "99999999999", "1.2\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Version::parse(text));
  }
}

TEST(UpdateBase64, DecodesWithAndWithoutPaddingAndRefusesOtherText) {
  EXPECT_EQ(decode_base64("aGVsbG8="), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(decode_base64("aGVsbG8"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(decode_base64(""), Bytes{});
  for (const char* bad : {"aGVs bG8=", "aGVsbG8*", "a", "aGVsb"}) EXPECT_FALSE(decode_base64(bad)) << bad;
}

const std::string SIG = std::string(86, 'A') + "==";  // 64 zero bytes: well formed, valid for no key

std::string feed_with(const std::string& item) { return R"({"items": [)" + item + "]}"; }
std::string item(const std::string& version, const std::string& extra = "") {
  return R"({"version": ")" + version + R"(", "url": "https://example.org/p.deb", "size": 10, "signature": ")" + SIG +
         "\"" + extra + "}";
}

TEST(UpdateFeed, PicksTheNewestItem) {
  const FeedResult r =
      parse_feed(feed_with(item("0.2.0") + "," + item("0.10.0", R"(, "notes": "<p>n</p>")") + "," + item("0.9.1")));
  ASSERT_TRUE(r.newest) << r.error;
  EXPECT_EQ(r.newest->version.text(), "0.10.0");
  EXPECT_EQ(r.newest->notes, "<p>n</p>");
  EXPECT_EQ(r.newest->size, 10u);
  EXPECT_EQ(r.newest->signature, Bytes(64, 0));
  EXPECT_EQ(r.newest->url, "https://example.org/p.deb");
}

TEST(UpdateFeed, RefusesMalformedFeedsWithAMessage) {
  struct Case {
    std::string json;
    const char* error;
  };
  const std::string url = R"("url": "https://e/p.deb")";
  for (const Case& c : {
           Case{"{\"items\": [", "The update feed is not valid JSON."},
           Case{"<rss></rss>", "The update feed is not valid JSON."},
           Case{"[]", "The update feed has no list of items."},
           Case{R"({"items": {}})", "The update feed has no list of items."},
           Case{R"({"items": []})", "The update feed lists no release."},
           Case{feed_with("3"), "The update feed's item 1 is not an object."},
           Case{feed_with(item("0.2.0") + R"(, {"url": "https://e/p.deb"})"),
                "The update feed's item 2 has no version."},
           Case{feed_with(item("0.2-beta")),
                "The update feed's item 1 has a version that is not a release number (\"0.2-beta\")."},
           Case{feed_with(R"({"version": "1.0", "size": 10, "signature": ")" + SIG + "\"}"),
                "The update feed's item 1 has no package address."},
           Case{feed_with(R"({"version": "1.0", )" + url + R"(, "size": -5, "signature": ")" + SIG + "\"}"),
                "The update feed's item 1 has no package size."},
           Case{feed_with(R"({"version": "1.0", )" + url + R"(, "size": "10", "signature": ")" + SIG + "\"}"),
                "The update feed's item 1 has no package size."},
           Case{feed_with(R"({"version": "1.0", )" + url + R"(, "size": 10, "signature": "AAAA"})"),
                "The update feed's item 1 has no valid Ed25519 signature."},
           Case{feed_with(R"({"version": "1.0", )" + url + R"(, "size": 10})"),
                "The update feed's item 1 has no valid Ed25519 signature."},
       }) {
    SCOPED_TRACE(c.json);
    const FeedResult r = parse_feed(c.json);
    EXPECT_FALSE(r.newest);
    EXPECT_EQ(r.error, c.error);
  }
}

// A key pair made for this test run.
struct KeyPair {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
  Bytes public_key = Bytes(32);

  KeyPair() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    EVP_PKEY* k = nullptr;
    if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 && EVP_PKEY_keygen(ctx.get(), &k) == 1) key.reset(k);
    size_t n = public_key.size();
    if (key) EVP_PKEY_get_raw_public_key(key.get(), public_key.data(), &n);
  }
  Bytes sign(const Bytes& message) const {
    Bytes sig(64);
    size_t n = sig.size();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EXPECT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()), 1);
    EXPECT_EQ(EVP_DigestSign(ctx.get(), sig.data(), &n, message.data(), message.size()), 1);
    return sig;
  }
};

TEST(UpdateSignature, AcceptsOnlyTheSignedPackageUnderItsKey) {
  const KeyPair signer, other;
  ASSERT_TRUE(signer.key && other.key);
  Bytes package(4096);
  for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<unsigned char>(i * 7);
  const Bytes sig = signer.sign(package);

  EXPECT_TRUE(verify_ed25519(signer.public_key, package, sig));
  EXPECT_FALSE(verify_ed25519(other.public_key, package, sig)) << "another key";
  Bytes flipped = package;
  flipped[1000] ^= 1;
  EXPECT_FALSE(verify_ed25519(signer.public_key, flipped, sig)) << "one bit changed";
  EXPECT_FALSE(verify_ed25519(signer.public_key, Bytes(package.begin(), package.end() - 1), sig)) << "truncated";
  Bytes bad_sig = sig;
  bad_sig[0] ^= 0x80;
  EXPECT_FALSE(verify_ed25519(signer.public_key, package, bad_sig)) << "signature changed";
  EXPECT_FALSE(verify_ed25519(signer.public_key, package, Bytes(sig.begin(), sig.end() - 1))) << "short signature";
  EXPECT_FALSE(verify_ed25519(Bytes(31), package, sig)) << "short key";
  EXPECT_FALSE(verify_ed25519(Bytes(32, 0), package, Bytes(64, 0))) << "zero key and signature";
}

TEST(UpdateSignature, PublicKeyIsBase64OfThirtyTwoBytes) {
  EXPECT_EQ(decode_public_key(std::string(43, 'A') + "="), Bytes(32, 0));
  EXPECT_FALSE(decode_public_key(std::string(44, 'A')));  // 33 bytes
  EXPECT_FALSE(decode_public_key("not a key"));
  EXPECT_FALSE(decode_public_key(""));
}

TEST(UpdatePrefs, AutomaticChecksAreOnUntilDecidedAndEverythingPersists) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "update-prefs";
  std::filesystem::remove_all(dir);
  const std::filesystem::path file = dir / "org.mirvex.mirvex.plist";
  {
    UpdatePrefs p(Defaults::at_path(file));
    EXPECT_TRUE(p.automatic());
    EXPECT_FALSE(p.automatic_decided());
    EXPECT_EQ(p.skipped(), "");
    EXPECT_EQ(p.last_check(), 0);
    p.set_automatic(false);
    p.set_skipped("0.3.0");
    p.set_last_check(1'700'000'000);
  }
  UpdatePrefs again(Defaults::at_path(file));
  EXPECT_FALSE(again.automatic());
  EXPECT_TRUE(again.automatic_decided());
  EXPECT_EQ(again.skipped(), "0.3.0");
  EXPECT_EQ(again.last_check(), 1'700'000'000);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mirvex::update
