// The one SHA-256 helper, over the crypto library's digest call.
#include "base/digest/sha256_hex.h"

#include <array>

#include <openssl/evp.h>

namespace korvane::digest {

// Hashes the whole input in one call and spells each digest byte as two hex digits, so the 32
// bytes give 64 characters.
std::optional<std::string> sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0x3A gives '3', then 'a'.
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0xF]);
  }
  return text;
}

}  // namespace korvane::digest
