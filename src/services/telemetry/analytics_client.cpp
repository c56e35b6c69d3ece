// Creating the analytics client and queueing events.
#include "services/telemetry/analytics_client.h"

#include <chrono>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/dirs.h"
#include "services/telemetry/default_event_properties.h"
#include "services/telemetry/user_files.h"

namespace korvane::telemetry {
namespace {

namespace fs = std::filesystem;

// Compared with the size after the push, so the 20th waiting event is the first to wake the flush
// thread early.
constexpr std::size_t kEarlyFlushThreshold = 20;

}  // namespace

// "$identify" is not in the list, so in restricted mode identify_builder still switches the
// distinct id but its event is dropped.
bool accepted_in_restricted_mode(std::string_view event) {
  return event == "app.updated" || event == "session.started" || event == "session.ended";
}

AnalyticsClient::AnalyticsClient(fs::path folder, AnalyticsOptions options, bool first_launch)
    : folder_(std::move(folder)),
      options_(std::move(options)),
      first_launch_(first_launch),
      flush_loop_([this] { flush_posthog_batch(); }),
      flag_loop_([this] { refresh_feature_flags(); }) {}

// Members go in reverse order: the flag thread is joined first, then the flush thread, while the
// state and its mutex still exist. Unsent events are not stored here; that takes an earlier
// persist_queue.
AnalyticsClient::~AnalyticsClient() = default;

Result<std::shared_ptr<AnalyticsClient>> AnalyticsClient::create(const fs::path& folder, AnalyticsOptions options) {
  if (auto made = platform::ensure_private_user_folder(folder); !made) {
    return fail("Failed to create ~/.korvane/: " + made.error());
  }
  std::error_code ec;
  // Tested before load_or_create_device_id, which may create this very file. symlink_status does
  // not follow links, so a dangling link counts as present, and an error other than "not found"
  // gives false.
  const bool first_launch = fs::symlink_status(folder / kDeviceIdFileName, ec).type() == fs::file_type::not_found;
  std::string device_id = load_or_create_device_id(folder);
  nlohmann::json flags = load_feature_flags(folder);
  LoadedEventQueue loaded = take_event_queue_file(folder);

  // Copied out first, because the next statement moves the options away.
  const bool restricted = options.restricted;
  std::shared_ptr<AnalyticsClient> client(new AnalyticsClient(folder, std::move(options), first_launch));
  client->queue_file_left_ = loaded.file_left;
  // No lock is needed yet: neither loop has a thread and nobody else holds the client.
  TelemetryState& state = client->state_;
  // Earlier events take the lowest sequence numbers, so they leave ahead of anything captured in
  // this run. They do not pass through the restricted-mode filter.
  for (const auto& event : loaded.events) (void)state.queue.push(state.next_sequence++, serialize_posthog_event(event));
  state.distinct_id = std::move(device_id);
  state.feature_flags = std::move(flags);
  state.restricted = restricted;
  return client;
}

void AnalyticsClient::capture(std::string_view event, const nlohmann::json& properties) {
  // Anything but an object, null included, becomes an empty object, since the defaults can only be
  // added to an object.
  nlohmann::json enriched = properties.is_object() ? properties : nlohmann::json::object();
  add_default_event_properties(enriched, first_launch_, std::chrono::system_clock::now());
  capture_event(event, enriched);
}

void AnalyticsClient::capture_event(std::string_view event, const nlohmann::json& properties) {
  bool flush_early = false;
  {
    std::lock_guard held(mutex_);
    if (state_.restricted && !accepted_in_restricted_mode(event)) return;
    // The distinct id is fixed at capture: a later switch_distinct_id leaves events already queued
    // under the old one.
    PostHogEvent queued{std::string(event), state_.distinct_id, rfc3339_offset(std::chrono::system_clock::now()), {}};
    if (properties.is_object()) {
      for (const auto& [key, value] : properties.items()) queued.properties.insert_or_assign(key, value);
    }
    queued.properties.try_emplace("$lib", "korvane-desktop");
    queued.properties.try_emplace("$lib_version", analytics_library_version());
    (void)state_.queue.push(state_.next_sequence++, serialize_posthog_event(queued));
    // Events that arrive during a batch do not wake the thread; they wait for the next tick, or
    // for a capture after the batch that finds 20 or more queued.
    flush_early = !state_.closed && state_.queue.size() >= kEarlyFlushThreshold && !state_.flush_in_progress;
  }
  // With nowhere to send, an early flush would only find that out.
  if (flush_early && options_.sends()) flush_loop_.poke();
}

std::string AnalyticsClient::distinct_id() const {
  std::lock_guard held(mutex_);
  return state_.distinct_id;
}

void AnalyticsClient::set_restricted(bool restricted) {
  std::lock_guard held(mutex_);
  state_.restricted = restricted;
}

// Swapping under one lock means no event can slip in between reading the old id and setting the
// new one.
std::string AnalyticsClient::switch_distinct_id(std::string distinct_id) {
  std::lock_guard held(mutex_);
  std::swap(state_.distinct_id, distinct_id);
  return distinct_id;
}

nlohmann::json AnalyticsClient::feature_flags() const {
  std::lock_guard held(mutex_);
  return state_.feature_flags;
}

std::vector<PostHogEvent> AnalyticsClient::queued_events() const {
  std::lock_guard held(mutex_);
  return queued_events_locked();
}

// The client wrote every text itself: none fails to read back.
std::vector<PostHogEvent> AnalyticsClient::queued_events_locked() const {
  // Takes no lock itself, because std::mutex is not recursive and both callers already hold it.
  std::vector<PostHogEvent> events;
  events.reserve(state_.queue.size());
  state_.queue.for_each([&](std::uint64_t, std::string_view text) {
    if (auto event = parse_posthog_event(text)) events.push_back(std::move(*event));
  });
  return events;
}

bool AnalyticsClient::flush_in_progress() const {
  std::lock_guard held(mutex_);
  return state_.flush_in_progress;
}

void AnalyticsClient::persist_queue() {
  std::lock_guard held(mutex_);
  store_event_queue_file(folder_, queued_events_locked(), !queue_file_left_);
  // Set under the same lock as the store, so no new batch can start between the two.
  state_.closed = true;
}

}  // namespace korvane::telemetry
