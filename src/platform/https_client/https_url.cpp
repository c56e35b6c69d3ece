// Parsing and vetting of the addresses the HTTP clients reach.
#include "platform/https_client/https_url.h"

#include <charconv>

#include <boost/asio/ip/address.hpp>

#include "base/ascii_case.h"

namespace korvane::https_client {
namespace {

// Turns address text into a vetted Url, and a Url back into text for messages and the Host header.
// parse_url works left to right: scheme, then the split between authority and target, then host
// and port. Hosts are kept without IPv6 brackets, so both output functions put them back through a
// helper that looks for a colon.
std::string bracketed(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

}  // namespace

bool is_loopback_literal(std::string_view host) {
  boost::system::error_code error;
  auto address = boost::asio::ip::make_address(std::string(host), error);
  return !error && address.is_loopback();
}

std::expected<Url, UrlFault> parse_url(std::string_view url) {
  const auto malformed = std::unexpected(UrlFault::malformed);
  Url parsed;
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return malformed;
  const std::string scheme = ascii_lower(url.substr(0, scheme_end));
  if (scheme == "https")
    parsed.tls = true;
  else if (scheme == "http")
    parsed.tls = false;
  else
    return std::unexpected(UrlFault::needs_https);
  std::string_view rest = url.substr(scheme_end + 3);
  if (rest.find('#') != std::string_view::npos) return malformed;
  // The authority ends at the first slash or question mark; with neither, path_start is npos,
  // substr takes the whole rest and the target becomes a single slash.
  const auto path_start = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, path_start);
  std::string target = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
  // A query straight after the host, such as ?x=1, becomes /?x=1, as the request target must begin
  // with a slash.
  if (target.front() == '?') target.insert(target.begin(), '/');
  if (authority.empty() || authority.find('@') != std::string_view::npos) return malformed;
  // Whatever goes into the request line must not split it.
  for (char c : target) {
    // Covers control characters, space and DEL; the unsigned cast keeps bytes above 0x7f from
    // reading as negative and being refused.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return malformed;
  }

  std::string_view port_text;
  // Brackets mark an IPv6 host, whose own colons would otherwise be taken for the port's.
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return malformed;
    parsed.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return malformed;
      port_text = after.substr(1);
    }
  } else {
    const auto colon = authority.find(':');
    parsed.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  if (parsed.host.empty()) return malformed;
  parsed.port = parsed.tls ? 443 : 80;
  // An empty port, as in a host with a trailing colon, keeps the scheme's default.
  if (!port_text.empty()) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // The end check refuses trailing characters: 80a parses as 80 but stops short. 0 and 65536 are
    // refused too, so the cast below cannot truncate.
    if (error != std::errc() || end != port_text.data() + port_text.size() || value == 0 || value > 65535)
      return malformed;
    parsed.port = static_cast<std::uint16_t>(value);
  }
  // Without TLS anyone on the way could read or swap what is sent: only a
  // loopback server (a test's own) may be reached in plain http.
  if (!parsed.tls && !is_loopback_literal(parsed.host)) return std::unexpected(UrlFault::needs_https);
  parsed.target = std::move(target);
  return parsed;
}

std::string shown_url(const Url& url) {
  return (url.tls ? "https://" : "http://") + bracketed(url.host) + ":" + std::to_string(url.port) + url.target;
}

std::string host_header(const Url& url) {
  const bool default_port = url.port == (url.tls ? 443 : 80);
  return default_port ? bracketed(url.host) : bracketed(url.host) + ":" + std::to_string(url.port);
}

}  // namespace korvane::https_client
