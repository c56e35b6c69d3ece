// The analytics client: events queued in memory under one lock, sent in
// batches by a flush thread (every flush period, and early once 20 wait), the
// feature flags refreshed by a thread of their own, and the device id, cached
// flags and unsent events of the previous run in the per-user folder. Held in
// AppState::telemetry for the whole run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "services/telemetry/analytics_options.h"
#include "services/telemetry/background_loop.h"
#include "services/telemetry/posthog_event.h"
#include "services/telemetry/telemetry.h"
#include "services/telemetry/telemetry_state.h"

namespace korvane::telemetry {

// The events accepted in restricted mode, byte for byte.
bool accepted_in_restricted_mode(std::string_view event);

class AnalyticsClient final : public TelemetryClient {
 public:
  // Prepares the folder (private to the user) and reads its three files; fails
  // only with "Failed to create ~/.korvane/: <cause>".
  static Result<std::shared_ptr<AnalyticsClient>> create(const std::filesystem::path& folder, AnalyticsOptions options);
  // Waits for a request under way (bounded by its limits); none starts after.
  ~AnalyticsClient() override;

  // The road of `track`: the default properties, then capture_event.
  void capture(std::string_view event, const nlohmann::json& properties) override;
  // The event with only `$lib` and `$lib_version` added (each when missing);
  // dropped in restricted mode unless accepted there.
  void capture_event(std::string_view event, const nlohmann::json& properties) override;
  std::filesystem::path user_folder() const override { return folder_; }
  std::string distinct_id() const override;
  void set_restricted(bool restricted) override;

  // No device-id file existed when the client was made.
  bool first_launch() const { return first_launch_; }
  const AnalyticsOptions& options() const { return options_; }

  // Sets the distinct id of the events captured from now on; the one before.
  std::string switch_distinct_id(std::string distinct_id);
  nlohmann::json feature_flags() const;
  std::vector<PostHogEvent> queued_events() const;
  bool flush_in_progress() const;

  // Sends every queued event in one batch on the calling thread and removes
  // exactly those once the service accepts them. Returns at once with nothing
  // queued, with a batch already in flight, with no host or key, or once the
  // queue is stored for the next run.
  void flush_posthog_batch();
  // One fetch of the feature flags for the current distinct id.
  void refresh_feature_flags();

  // The flush ticks (the first at once) and the flag refresh ticks (the first
  // one period from now), each on a thread of its own; once each.
  void start_flush_loop();
  void start_feature_flag_refresh();

  // Session end's store: the unsent queue into telemetry-queue.json, or the
  // file deleted when there is none. Holds the state's lock meanwhile; no
  // flush sends after it, since the next run sends what it stored.
  void persist_queue();

 private:
  AnalyticsClient(std::filesystem::path folder, AnalyticsOptions options, bool first_launch);
  // The queue's events, read back from their texts; with the lock held.
  std::vector<PostHogEvent> queued_events_locked() const;

  const std::filesystem::path folder_;
  const AnalyticsOptions options_;
  const bool first_launch_;
  // telemetry-queue.json could not be taken at start: its events are not ours to keep.
  bool queue_file_left_ = false;

  mutable std::mutex mutex_;
  TelemetryState state_;

  // Last, so that they stop before anything they use goes.
  BackgroundLoop flush_loop_;
  BackgroundLoop flag_loop_;
};

}  // namespace korvane::telemetry
