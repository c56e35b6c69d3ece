// The updater's reading of update addresses.
#include "platform/updater/update_url.h"

namespace korvane::updater {

Result<UpdateUrl> parse_update_url(std::string_view url) {
  auto parsed = https_client::parse_url(url);
  if (parsed) return std::move(*parsed);
  const std::string shown(url);
  if (parsed.error() == https_client::UrlFault::needs_https) return fail("Update addresses must use https: " + shown);
  return fail("Invalid update address: " + shown);
}

Result<UpdateUrl> resolve_redirect(const UpdateUrl& base, std::string_view location) {
  if (location.starts_with("/") && !location.starts_with("//")) {
    // Read whole again, so the new path meets the same rules as any address.
    std::string origin = https_client::shown_url(base);
    origin.resize(origin.size() - base.target.size());
    return parse_update_url(origin + std::string(location));
  }
  return parse_update_url(location);
}

}  // namespace korvane::updater
