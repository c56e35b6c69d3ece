// SHA-256 of a byte string as 64 lower-case hexadecimal characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::digest {

// None only when the crypto library refuses the digest.
std::optional<std::string> sha256_hex(std::string_view bytes);

}  // namespace korvane::digest
