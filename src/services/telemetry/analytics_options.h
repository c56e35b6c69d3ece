// Where and how often the analytics client sends: the ingestion host and
// project key of this build (empty in development and CI builds, and then no
// request is ever made), the loop periods and the request limits. Tests point
// a client at their own stand-in; only start-up uses the compiled settings.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/https_client/https_post.h"

namespace korvane::telemetry {

struct AnalyticsOptions {
  std::string host;     // ingestion base address, e.g. "https://eu.i.posthog.com"
  std::string api_key;  // the project key, sent in the request bodies
  // The restricted ("minimal") mode from the first event on.
  bool restricted = false;
  std::chrono::milliseconds flush_period{30'000};
  std::chrono::milliseconds flag_period{300'000};
  // The caps are generous: an accepted batch whose answer ran over one would be sent again.
  https_client::PostLimits batch_limits{std::chrono::seconds(10), std::chrono::seconds(30), 1024 * 1024};
  https_client::PostLimits flag_limits{std::chrono::seconds(10), std::chrono::seconds(10), 1024 * 1024};

  // Both host and key known: requests may be made.
  bool sends() const { return !host.empty() && !api_key.empty(); }
};

// The build's settings (KORVANE_POSTHOG_HOST, KORVANE_POSTHOG_API_KEY) with the
// default periods and limits.
AnalyticsOptions compiled_analytics_options(bool restricted);

// The program's version: `$lib_version`, `app_version` and the user agent's.
const std::string& analytics_library_version();

// "korvane-desktop/<version>".
const std::string& analytics_user_agent();

// Content-Type "application/json" and the user agent: the headers of every request.
https_client::Headers analytics_request_headers();

// The host (without a final slash) followed by `path_and_query`.
std::string analytics_endpoint(const AnalyticsOptions& options, std::string_view path_and_query);

}  // namespace korvane::telemetry
