// OpenSSL supplies both the generator and the constant-time comparison.
#include "mcp/bearer_token.h"

#include <array>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

namespace korvane::mcp {
namespace {

// Makes the server's token as lowercase hex of random bytes, takes the token out of an
// Authorization header, and compares two tokens. Extraction and comparison are separate steps: the
// first only yields what was presented, and the second decides whether it matches.
constexpr std::string_view kBearerPrefix = "Bearer ";

bool is_header_text(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

}  // namespace

Result<std::string> generate_mcp_token() {
  std::array<unsigned char, kTokenBytes> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    char reason[256] = {};
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    return fail(std::string("Failed to generate MCP token: ") + reason);
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // The high half of the byte comes first, so 0xAF becomes "af" and the token has two characters
    // for each random byte.
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0x0F]);
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return token;
}

std::optional<std::string_view> presented_bearer_token(std::optional<std::string_view> authorization) {
  if (!authorization || authorization->empty()) return std::nullopt;
  if (!is_header_text(*authorization)) return std::nullopt;
  // The prefix must match exactly, case and single space included. "Bearer " alone yields an empty
  // token, not an absent one.
  if (!authorization->starts_with(kBearerPrefix)) return std::nullopt;
  return authorization->substr(kBearerPrefix.size());
}

bool tokens_equal(std::string_view presented, std::string_view expected) {
  // The comparison below reads expected.size() bytes from both views, so unequal lengths must be
  // turned away first.
  if (presented.size() != expected.size()) return false;
  return CRYPTO_memcmp(presented.data(), expected.data(), expected.size()) == 0;
}

}  // namespace korvane::mcp
