// Ed25519 signatures of update packages, checked with OpenSSL. A release carries the 32-byte
// public key (base64); the feed carries the signature of each package's whole file.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mirvex::update {

// The raw 32-byte key from its base64 text, or nothing when it is not one.
std::optional<std::vector<unsigned char>> decode_public_key(std::string_view base64);

// True only when `signature` is a valid Ed25519 signature of `message` under `public_key`
// (32 bytes). Any malformed input is false.
bool verify_ed25519(std::span<const unsigned char> public_key, std::span<const unsigned char> message,
                    std::span<const unsigned char> signature);

}  // namespace mirvex::update
