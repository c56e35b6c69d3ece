// The addresses the bounded HTTP clients may reach: https anywhere, plain http
// only to a literal loopback address (so tests can serve on 127.0.0.1).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace korvane::https_client {

struct Url {
  bool tls = true;
  std::string host;  // without brackets for IPv6
  std::uint16_t port = 443;
  std::string target;  // path and query, "/" at least
};

// Why an address was refused: not an address of the accepted form at all, or
// plain http to something other than a loopback address.
enum class UrlFault { malformed, needs_https };

// Reads "https://host[:port]/path?query" or, for 127.0.0.0/8 and ::1 given as
// literal addresses only, "http://...". User info and fragments are refused.
std::expected<Url, UrlFault> parse_url(std::string_view url);

// A literal loopback address: 127.x.y.z or ::1. A name such as "localhost"
// is none: it could resolve anywhere.
bool is_loopback_literal(std::string_view host);

// "https://host:port/target", IPv6 hosts in brackets, for messages.
std::string shown_url(const Url& url);

// The Host header: the host, and the port when it is not the scheme's own.
std::string host_header(const Url& url);

}  // namespace korvane::https_client
