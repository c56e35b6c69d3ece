// The analytics session of one application run: at start the flush and flag loops, the opening events, the person
// properties and the launch in plg-state.json; at exit "session.ended" and the unsent queue kept for the next run.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "services/telemetry/activation_milestones.h"

namespace korvane::telemetry {

class TelemetryClient;

// The analytics client of this build (its compiled host and key), starting in
// the restricted mode when `restricted`; fails with "Failed to create ~/.korvane/: …".
Result<std::shared_ptr<TelemetryClient>> telemetry_new(const std::filesystem::path& folder, bool restricted);

// Runs the session start to its end on the calling thread; nothing for a
// client that is not the analytics client. `minimal` is the mode read at
// start-up and is not applied: the client already starts in it, and the current
// mode (changed since, perhaps) stays as it is.
void track_session_start(const std::shared_ptr<TelemetryClient>& client, bool minimal);

// "session.ended", then the queue stored in telemetry-queue.json (or the file
// deleted when nothing is left); waits for no request.
void track_session_end(const std::shared_ptr<TelemetryClient>& client);

struct SessionStartRecord {
  PlgState state;                              // as written
  std::optional<std::string> previous_active;  // the last_active_at that was there, when it reads
};

// first_launch_at and cohort_week when missing, last_active_at always, under
// the file's keyed lock; a failed write is the line "[plg] failed to persist
// session-start state: <e>" and the updated state is returned all the same.
SessionStartRecord plg_record_session_start(const std::filesystem::path& folder,
                                            std::chrono::system_clock::time_point now);

// "same_day", "1_day", "2-7_days", "8-30_days" or "31_plus_days" by the
// calendar days between the UTC dates; none without a readable previous instant.
std::optional<std::string> days_since_last_session_bucket(std::chrono::system_clock::time_point now,
                                                          const std::optional<std::string>& previous);

// The "$set" person properties: tier, platform, app_version, last_active_at, connected_github.
nlohmann::json session_set_properties(std::chrono::system_clock::time_point now);

// The "$set_once" person properties: cohort_week (when known) and audience ("b2c" when unknown).
nlohmann::json session_set_once_properties(const PlgState& state);

}  // namespace korvane::telemetry
