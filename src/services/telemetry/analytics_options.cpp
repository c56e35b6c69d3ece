// The compiled analytics settings.
#include "services/telemetry/analytics_options.h"

#include "services/telemetry/analytics_build_settings.h"

namespace korvane::telemetry {

// Periods and request limits keep the defaults of AnalyticsOptions; an empty host or key makes
// sends() false.
AnalyticsOptions compiled_analytics_options(bool restricted) {
  AnalyticsOptions options;
  options.host = build_settings::kPostHogHost;
  options.api_key = build_settings::kPostHogApiKey;
  options.restricted = restricted;
  return options;
}

const std::string& analytics_library_version() {
  // Built once on the first call, which C++ makes thread-safe, so capturing and request threads
  // can share the reference.
  static const std::string version = build_settings::kVersion;
  return version;
}

const std::string& analytics_user_agent() {
  static const std::string agent = "korvane-desktop/" + analytics_library_version();
  return agent;
}

https_client::Headers analytics_request_headers() {
  return {{"Content-Type", "application/json"}, {"User-Agent", analytics_user_agent()}};
}

std::string analytics_endpoint(const AnalyticsOptions& options, std::string_view path_and_query) {
  // Every trailing slash goes: "host//" with "/batch" gives "host/batch". The path must bring its
  // own leading slash.
  std::string host = options.host;
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + std::string(path_and_query);
}

}  // namespace korvane::telemetry
