// The feature-flag refresh: the flags the service evaluates for the current
// distinct id, kept in the state and in feature-flags.json. Only stored:
// nothing in the program reads them yet.
#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"
#include "base/codec/json_parse.h"
#include "base/logging/log.h"
#include "services/telemetry/analytics_client.h"
#include "services/telemetry/telemetry_target.h"
#include "services/telemetry/user_files.h"

namespace korvane::telemetry {

void AnalyticsClient::refresh_feature_flags() {
  if (!options_.sends()) return;
  const nlohmann::json body = {{"api_key", options_.api_key}, {"distinct_id", distinct_id()}};
  auto posted = https_client::https_post(analytics_endpoint(options_, "/decide?v=3"), analytics_request_headers(),
                                         to_compact_json(body), options_.flag_limits);
  if (!posted) {
    logging::log_warn(kTelemetryTarget, "Failed to fetch feature flags", {{"error", posted.error()}});
    return;
  }
  if (posted->status < 200 || posted->status > 299) {
    logging::log_warn(kTelemetryTarget, "Feature flags fetch returned non-success status",
                      {{"status", posted->status}});
    return;
  }
  auto answer = parse_json(posted->body);
  if (!answer) {
    logging::log_warn(kTelemetryTarget, "Failed to parse feature flags response", {{"error", answer.error().text()}});
    return;
  }
  if (!answer->is_object()) return;
  auto flags = answer->find("featureFlags");
  if (flags == answer->end() || !flags->is_object()) return;
  // The file first, outside the lock; a failed write still replaces the map.
  (void)store_feature_flags(folder_, *flags);
  std::lock_guard held(mutex_);
  state_.feature_flags = *flags;
}

void AnalyticsClient::start_feature_flag_refresh() { flag_loop_.start_period(options_.flag_period, false); }

}  // namespace korvane::telemetry
