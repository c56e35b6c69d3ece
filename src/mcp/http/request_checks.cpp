// Header values compared without regard to ASCII letter case where HTTP says so.
#include "mcp/http/request_checks.h"

#include <string>

#include "base/ascii_case.h"

namespace korvane::mcp {
namespace {

// Decides from header values whether a request names this server's loopback port, comes from an
// allowed origin and carries JSON. Host and Origin share one whole-string authority match, the
// Origin after its scheme is cut off.
bool is_loopback_authority(std::string_view authority, std::uint16_t port) {
  const std::string lower = ascii_lower(authority);
  const std::string suffix = ":" + std::to_string(port);
  return lower == "127.0.0.1" + suffix || lower == "localhost" + suffix;
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool is_allowed_host(std::optional<std::string_view> host, std::uint16_t port) {
  return host && is_loopback_authority(trim_spaces(*host), port);
}

bool is_allowed_origin(std::optional<std::string_view> origin, std::uint16_t port) {
  // A missing Origin passes, while a missing Host is refused.
  if (!origin) return true;
  std::string_view value = trim_spaces(*origin);
  constexpr std::string_view kScheme = "http://";
  if (value.size() < kScheme.size() || ascii_lower(value.substr(0, kScheme.size())) != kScheme) return false;
  return is_loopback_authority(value.substr(kScheme.size()), port);
}

bool is_json_content_type(std::optional<std::string_view> content_type) {
  if (!content_type) return false;
  // Without a ';' find gives npos and substr keeps the whole value; "Application/JSON;
  // charset=utf-8" becomes "application/json".
  const std::string media = ascii_lower(trim_spaces(content_type->substr(0, content_type->find(';'))));
  const auto slash = media.find('/');
  if (slash == std::string::npos || media.substr(0, slash) != "application") return false;
  const std::string subtype = media.substr(slash + 1);
  // The size test rejects a bare "+json" with nothing before it.
  return subtype == "json" || (subtype.size() > 5 && subtype.ends_with("+json"));
}

}  // namespace korvane::mcp
