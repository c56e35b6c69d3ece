// Navigation decisions of the main window and its frames.
#include "platform/gtk/navigation_policy.h"

#include <algorithm>
#include <cctype>

namespace korvane::platform {
namespace {

// Returns the lower-cased text before the first colon. It is empty when there is no colon, when
// the colon comes first, or when another character stands before it: "/a:b" has no scheme because
// of its slash.
std::string scheme_of(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (char c : uri.substr(0, colon)) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return {};
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return scheme;
}

// The match is exact, so the entries must be in the lower-cased form uri_origin returns. A URI
// without an origin never matches, even if the list holds an empty entry.
bool is_app(std::string_view uri, const std::vector<std::string>& app_origins) {
  std::string origin = uri_origin(uri);
  return !origin.empty() && std::find(app_origins.begin(), app_origins.end(), origin) != app_origins.end();
}

}  // namespace

std::string uri_origin(std::string_view uri) {
  std::string scheme = scheme_of(uri);
  if (scheme.empty()) return {};
  std::string_view rest = uri.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos) return {};  // credentials: never ours
  std::string host;
  for (char c : authority) host += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme + "://" + host;
}

NavigationVerdict decide_navigation(std::string_view uri, const std::vector<std::string>& app_origins) {
  // Comes before the scheme tests, or an app origin served over http would be sent to the browser.
  if (is_app(uri, app_origins)) return NavigationVerdict::Allow;
  std::string scheme = scheme_of(uri);
  if (scheme == "about" || scheme == "blob" || scheme == "data") return NavigationVerdict::Allow;
  if (scheme == "http" || scheme == "https") return NavigationVerdict::OpenInBrowser;
  return NavigationVerdict::Refuse;
}

}  // namespace korvane::platform
