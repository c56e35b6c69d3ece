// The addresses the updater may fetch: https anywhere, plain http only on a
// loopback address (so tests can serve a release on 127.0.0.1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::updater {

struct UpdateUrl {
  bool tls = true;
  std::string host;      // without brackets for IPv6
  std::uint16_t port = 443;
  std::string target;    // path and query, "/" at least
};

// Reads "https://host[:port]/path?query" or, for 127.0.0.0/8 and ::1 given as
// literal addresses only, "http://...". User info and fragments are refused.
Result<UpdateUrl> parse_update_url(std::string_view url);

// The address `location` (absolute or starting with "/") names, seen from `base`.
Result<UpdateUrl> resolve_redirect(const UpdateUrl& base, std::string_view location);

// A literal loopback address: 127.x.y.z or ::1.
bool is_loopback_literal(std::string_view host);

}  // namespace korvane::updater
