// Standard base64 (RFC 4648 alphabet, "=" padding), for bytes carried inside JSON text.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane {

// The encoding of exactly these bytes; 4 characters per started group of 3.
std::string base64_encode(std::string_view bytes);

// Length a multiple of four, canonical "=" padding required, no white space;
// the error names the first fault and its offset.
Result<std::string> decode_base64_strict(std::string_view text);

}  // namespace korvane
