// Bearer tokens: made from the system's cryptographic generator, read from the
// Authorization header under fixed format rules; compared by base/token_compare.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::agent_tokens {

inline constexpr std::size_t kTokenBytes = 32;

// 32 random bytes as 64 lower-case hexadecimal digits, high nibble first.
Result<std::string> generate_mcp_token();

// The token part of an Authorization header value: present only when the value
// is not empty, holds nothing but visible ASCII and tabs, and begins with
// "Bearer " exactly. Nothing is trimmed.
std::optional<std::string_view> presented_bearer_token(std::optional<std::string_view> authorization);

}  // namespace korvane::agent_tokens
