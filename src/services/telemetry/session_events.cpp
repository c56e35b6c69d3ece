// Session start and end. The session's own events go through capture_event:
// they carry no default properties, only the library keys.
#include "services/telemetry/session_events.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "git/identity/identity_file.h"
#include "store/state/keyed_file_lock.h"
#include "services/telemetry/analytics_client.h"
#include "services/telemetry/default_event_properties.h"
#include "services/telemetry/iso_week.h"

namespace korvane::telemetry {
namespace {

using std::chrono::days;
using std::chrono::floor;

// Drives the analytics session of one run: telemetry_new makes the client, track_session_start
// starts its loops and queues the opening events, and track_session_end queues the last one and
// stores the queue. The start also updates the launch record on disk: the last activity read
// before that update decides the returning event, while the updated state feeds the person
// properties. Callers hold the base type, so both entry points cast down and do nothing when the
// cast gives null, as it does for a null pointer or another kind of client.
std::shared_ptr<AnalyticsClient> analytics_client_of(const std::shared_ptr<TelemetryClient>& client) {
  return std::dynamic_pointer_cast<AnalyticsClient>(client);
}

}  // namespace

Result<std::shared_ptr<TelemetryClient>> telemetry_new(const std::filesystem::path& folder, bool restricted) {
  auto client = AnalyticsClient::create(folder, compiled_analytics_options(restricted));
  if (!client) return fail(client.error());
  return std::shared_ptr<TelemetryClient>(std::move(*client));
}

SessionStartRecord plg_record_session_start(const std::filesystem::path& folder,
                                            std::chrono::system_clock::time_point now) {
  SessionStartRecord record;
  // Held to the end of the function, so the read and the write below are one step for anyone
  // taking the same lock. The result is not tested: a lock that cannot be had does not stop the
  // session start.
  auto lock = state::lock_guarded_path(folder / kPlgStateFileName);
  record.state = plg_state_read(folder);
  // Must come before last_active_at is overwritten below. A stored text that does not parse counts
  // as no previous session.
  if (record.state.last_active_at && parse_rfc3339(*record.state.last_active_at)) {
    record.previous_active = record.state.last_active_at;
  }
  const std::string instant = rfc3339_offset(now);
  if (!record.state.first_launch_at) record.state.first_launch_at = instant;
  // Set once and then kept, so later starts do not move the cohort. A first start on Friday
  // 2027-01-01 gives "2026-W53", since that week's Thursday is 2026-12-31.
  if (!record.state.cohort_week) record.state.cohort_week = iso_week_text(now);
  record.state.last_active_at = instant;
  if (auto written = plg_state_write(folder, record.state); !written) {
    std::fprintf(stderr, "[plg] failed to persist session-start state: %s\n", written.error().c_str());
  }
  return record;
}

std::optional<std::string> days_since_last_session_bucket(std::chrono::system_clock::time_point now,
                                                          const std::optional<std::string>& previous) {
  if (!previous) return std::nullopt;
  auto before = parse_rfc3339(*previous);
  if (!before) return std::nullopt;
  // Both instants are cut to their UTC day first: from 23:50 to 00:10 counts as 1 although twenty
  // minutes passed, and from 00:10 to 23:50 of one day counts as 0.
  const long calendar_days = (floor<days>(now) - floor<days>(*before)).count();
  // A clock that was set back gives a negative count, which lands here too.
  if (calendar_days <= 0) return "same_day";
  if (calendar_days == 1) return "1_day";
  if (calendar_days <= 7) return "2-7_days";
  if (calendar_days <= 30) return "8-30_days";
  return "31_plus_days";
}

nlohmann::json session_set_properties(std::chrono::system_clock::time_point now) {
  // Without a cached identity connected_github is sent as false, not left out.
  auto identity = identity::read_cached_identity();
  return {
      {"tier", "solo"},
      {"platform", kAnalyticsPlatform},
      {"app_version", analytics_library_version()},
      {"last_active_at", rfc3339_offset(now)},
      {"connected_github", identity && identity->source == records::IdentitySource::github},
  };
}

nlohmann::json session_set_once_properties(const PlgState& state) {
  nlohmann::json properties = {{"audience", state.audience.value_or("b2c")}};
  if (state.cohort_week) properties["cohort_week"] = *state.cohort_week;
  return properties;
}

void track_session_start(const std::shared_ptr<TelemetryClient>& telemetry, bool /*minimal*/) {
  auto client = analytics_client_of(telemetry);
  if (!client) return;
  // The mode is not set here: the client starts in the stored one, and a choice
  // made since (on another thread) must not be undone by the start-up's copy.
  client->start_flush_loop();
  client->start_feature_flag_refresh();
  client->capture_event("session.started", nlohmann::json::object());
  if (client->first_launch()) client->capture_event("app.first_launch", {{"version", analytics_library_version()}});
  // One instant serves the record, the bucket and "$set", so the last_active_at that is sent
  // equals the one put in the state.
  const auto now = std::chrono::system_clock::now();
  const SessionStartRecord record = plg_record_session_start(client->user_folder(), now);
  // The first recorded start has no previous instant, so it gives no bucket and no event.
  if (auto bucket = days_since_last_session_bucket(now, record.previous_active)) {
    client->capture_event("session.returned", {{"days_since_last_session", *bucket}});
  }
  client->capture_event("$set", {{"$set", session_set_properties(now)}});
  client->capture_event("$set_once", {{"$set_once", session_set_once_properties(record.state)}});
}

void track_session_end(const std::shared_ptr<TelemetryClient>& telemetry) {
  auto client = analytics_client_of(telemetry);
  if (!client) return;
  client->capture_event("session.ended", nlohmann::json::object());
  // Comes after the capture so that "session.ended" can be among the events stored.
  client->persist_queue();
}

}  // namespace korvane::telemetry
