// Parsing and vetting of update addresses.
#include "updater/update_url.h"

#include <charconv>

#include <boost/asio/ip/address.hpp>

#include "base/ascii_case.h"

namespace korvane::updater {

// Turns an address string into the host, port, TLS flag and target of one request, and refuses
// plain http unless the host is a literal loopback address. A redirect to a rooted path keeps the
// scheme, host and port already accepted for the base, while any other location goes through the
// full parse again. The loopback check reads the host as an IP address and looks up no names, so
// localhost does not qualify.
bool is_loopback_literal(std::string_view host) {
  boost::system::error_code error;
  auto address = boost::asio::ip::make_address(std::string(host), error);
  return !error && address.is_loopback();
}

Result<UpdateUrl> parse_update_url(std::string_view url) {
  const std::string shown(url);
  UpdateUrl parsed;
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return fail("Invalid update address: " + shown);
  const std::string scheme = ascii_lower(url.substr(0, scheme_end));
  if (scheme == "https") parsed.tls = true;
  else if (scheme == "http") parsed.tls = false;
  else return fail("Update addresses must use https: " + shown);
  std::string_view rest = url.substr(scheme_end + 3);
  if (rest.find('#') != std::string_view::npos) return fail("Invalid update address: " + shown);
  const auto path_start = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, path_start);
  std::string target = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
  if (target.front() == '?') target.insert(target.begin(), '/');
  if (authority.empty() || authority.find('@') != std::string_view::npos)
    return fail("Invalid update address: " + shown);

  std::string_view port_text;
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("Invalid update address: " + shown);
    parsed.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("Invalid update address: " + shown);
      port_text = after.substr(1);
    }
  } else {
    // An IPv6 address needs its brackets: a bare ::1 splits at its first colon and leaves an empty
    // host, refused below.
    const auto colon = authority.find(':');
    parsed.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  if (parsed.host.empty()) return fail("Invalid update address: " + shown);
  parsed.port = parsed.tls ? 443 : 80;
  if (!port_text.empty()) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // from_chars stops at the first non-digit, so 80a yields 80 and only the end check refuses it.
    // 65536 fits an unsigned and must be caught before the cast would wrap it to 0.
    if (error != std::errc() || end != port_text.data() + port_text.size() || value == 0 || value > 65535)
      return fail("Invalid update address: " + shown);
    parsed.port = static_cast<std::uint16_t>(value);
  }
  // Without TLS anyone on the way could swap the manifest: only a loopback
  // server (a test's own) may be reached in plain http.
  if (!parsed.tls && !is_loopback_literal(parsed.host))
    return fail("Update addresses must use https: " + shown);
  parsed.target = std::move(target);
  return parsed;
}

Result<UpdateUrl> resolve_redirect(const UpdateUrl& base, std::string_view location) {
  // Two leading slashes name a host, not a path on the base; the parser refuses such a location
  // because it has no scheme.
  if (location.starts_with("/") && !location.starts_with("//")) {
    UpdateUrl next = base;
    next.target = std::string(location);
    return next;
  }
  return parse_update_url(location);
}

}  // namespace korvane::updater
