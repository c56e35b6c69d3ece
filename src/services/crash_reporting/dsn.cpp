// Parsing the crash-report service's address.
#include "services/crash_reporting/dsn.h"

#include <algorithm>

namespace korvane::crash_reporting {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_key_char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Host names and addresses as a DSN carries them: no user part, query or
// fragment, and nothing that would make the URL mean another place.
bool is_host_char(char c) { return is_key_char(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'; }

}  // namespace

std::string Dsn::envelope_url() const { return scheme + "://" + host + path + "/api/" + project_id + "/envelope/"; }

std::optional<Dsn> parse_dsn(std::string_view text) {
  Dsn dsn;
  dsn.text = std::string(text);
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  dsn.scheme = std::string(text.substr(0, scheme_end));
  if (dsn.scheme != "https" && dsn.scheme != "http") return std::nullopt;
  std::string_view rest = text.substr(scheme_end + 3);

  const auto at = rest.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view user = rest.substr(0, at);
  if (const auto colon = user.find(':'); colon != std::string_view::npos) user = user.substr(0, colon);
  if (user.empty() || !std::ranges::all_of(user, is_key_char)) return std::nullopt;
  dsn.public_key = std::string(user);
  rest = rest.substr(at + 1);

  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (host.empty() || !std::ranges::all_of(host, is_host_char)) return std::nullopt;
  dsn.host = std::string(host);

  std::string_view path = rest.substr(slash);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto last = path.rfind('/');
  const std::string_view project = path.substr(last + 1);
  if (!all_digits(project)) return std::nullopt;
  const std::string_view prefix = path.substr(0, last);
  if (prefix.find_first_of("?#@ ") != std::string_view::npos) return std::nullopt;
  dsn.path = std::string(prefix);
  dsn.project_id = std::string(project);
  return dsn;
}

}  // namespace korvane::crash_reporting
