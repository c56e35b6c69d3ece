// Checks of a request's headers before any route runs: the Host and Origin
// that keep web pages from reaching the server by DNS rebinding, and the JSON
// content type of a posted message.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::mcp {

// "127.0.0.1:<port>" or "localhost:<port>" (host name in any letter case).
bool is_allowed_host(std::optional<std::string_view> host, std::uint16_t port);

// Absent, or "http://127.0.0.1:<port>" or "http://localhost:<port>".
bool is_allowed_origin(std::optional<std::string_view> origin, std::uint16_t port);

// application/json or application/<anything>+json, parameters allowed.
bool is_json_content_type(std::optional<std::string_view> content_type);

inline constexpr std::string_view kDuplicateHostRefusal = "More than one Host header";

inline constexpr std::string_view kContentTypeRefusal = "Expected request with `Content-Type: application/json`";

}  // namespace korvane::mcp
