// Standard base64 (RFC 4648 alphabet, "=" padding), for bytes carried inside JSON text.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The encoding of exactly these bytes; 4 characters per started group of 3.
std::string base64_encode(std::string_view bytes);

}  // namespace korvane
