// The kernel supplies the generator; the header rules are checked byte by byte.
#include "agents/tokens/bearer_token.h"

#include "base/random_bytes.h"

namespace korvane::agent_tokens {
namespace {

constexpr std::string_view kBearerPrefix = "Bearer ";

bool is_header_text(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

}  // namespace

// From the kernel's generator: drawing from the crypto library's would set up its
// random state and providers at start-up (about 1 MB kept for the process's life)
// for nothing else that start-up needs.
Result<std::string> generate_mcp_token() { return random_hex(kTokenBytes); }

std::optional<std::string_view> presented_bearer_token(std::optional<std::string_view> authorization) {
  if (!authorization || authorization->empty()) return std::nullopt;
  if (!is_header_text(*authorization)) return std::nullopt;
  if (!authorization->starts_with(kBearerPrefix)) return std::nullopt;
  return authorization->substr(kBearerPrefix.size());
}

}  // namespace korvane::agent_tokens
