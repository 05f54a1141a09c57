#include "model/update_signature.h"

#include <openssl/evp.h>

#include <memory>

#include "model/update_feed.h"

namespace mirvex::update {

std::optional<std::vector<unsigned char>> decode_public_key(std::string_view base64) {
  std::optional<std::vector<unsigned char>> key = decode_base64(base64);
  if (!key || key->size() != 32) return std::nullopt;
  return key;
}

bool verify_ed25519(std::span<const unsigned char> public_key, std::span<const unsigned char> message,
                    std::span<const unsigned char> signature) {
  if (public_key.size() != 32 || signature.size() != 64) return false;
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()), &EVP_PKEY_free);
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!key || !ctx) return false;
  // Ed25519 hashes internally: no digest is named, and the message goes in one piece.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace mirvex::update
