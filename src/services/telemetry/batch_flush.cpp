// Sending the queue in one batch. At most one batch is in flight: the flag is
// tested and set under the state's lock, and the lock is free during the
// request, so events keep being queued behind the copied ones.
#include <atomic>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"
#include "base/logging/log.h"
#include "services/telemetry/analytics_client.h"
#include "services/telemetry/telemetry_target.h"

namespace korvane::telemetry {
namespace {

// Said once per process.
void note_nothing_to_send() {
  static std::atomic<bool> noted{false};
  if (!noted.exchange(true)) {
    logging::log_debug(kTelemetryTarget, "analytics host or key not set in this build; nothing is sent");
  }
}

}  // namespace

void AnalyticsClient::flush_posthog_batch() {
  if (!options_.sends()) {
    note_nothing_to_send();
    return;
  }
  nlohmann::json batch = nlohmann::json::array();
  std::uint64_t last_sent = 0;
  {
    std::lock_guard held(mutex_);
    // Once the queue is stored for the next run, sending would send its events twice.
    if (state_.closed || state_.queue.empty() || state_.flush_in_progress) return;
    state_.flush_in_progress = true;
    state_.queue.for_each([&](std::uint64_t, std::string_view text) {
      if (auto event = parse_posthog_event(text)) batch.push_back(posthog_event_value(*event));
    });
    last_sent = state_.queue.back_sequence();
  }
  // A plain json object: every object's keys in byte order, at every depth.
  const nlohmann::json body = {{"api_key", options_.api_key}, {"batch", std::move(batch)}};
  // Only the status tells whether the batch was taken; a body that ends badly
  // after a 200 must not keep accepted events to be sent again.
  https_client::PostLimits limits = options_.batch_limits;
  limits.headers_only = true;
  auto posted = https_client::https_post(analytics_endpoint(options_, "/batch"), analytics_request_headers(),
                                         to_compact_json(body), limits);

  std::lock_guard held(mutex_);
  state_.flush_in_progress = false;
  if (!posted) {
    logging::log_warn(kTelemetryTarget, "PostHog batch flush failed", {{"error", posted.error()}});
    return;
  }
  if (posted->status < 200 || posted->status > 299) {
    logging::log_warn(kTelemetryTarget, "PostHog batch flush returned non-success status",
                      {{"status", posted->status}});
    return;
  }
  // The sent events are the oldest ones still queued; the bound may have dropped some.
  while (!state_.queue.empty() && state_.queue.front_sequence() <= last_sent) state_.queue.pop_front();
}

void AnalyticsClient::start_flush_loop() { flush_loop_.start_period(options_.flush_period, true); }

}  // namespace korvane::telemetry
