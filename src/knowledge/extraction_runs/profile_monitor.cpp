// Polling a project-profile run to its end, then settling it under the status lock.
#include "knowledge/extraction_runs/profile_monitor.h"

#include <optional>
#include <utility>

#include "agents/monitors/monitor_timings.h"
#include "agents/monitors/session_watch.h"
#include "base/time_text.h"
#include "knowledge/extraction_runs/extraction_events.h"
#include "knowledge/extraction_runs/profile_extraction.h"
#include "knowledge/extraction_runs/status_files.h"
#include "base/logging/log.h"
#include "knowledge/project_knowledge/project_profile.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::extraction_runs {
namespace {

constexpr std::string_view kProfileMonitorTarget = "korvane_lib::project_profile";

void profile_monitor_warn(const std::string& line) { logging::log_warn(kProfileMonitorTarget, line); }

enum class ProfileSettle { retry, done };

// The settling write happens under the status file's lock, from the read to
// the write, so a stale-run repair or a newer run's start in between is never
// overwritten. None settled: another writer's status, left alone.
ProfileSettle settle_profile_run(const platform::AppHandlePtr& app, state::AppState& state, const ProfileWatch& watch) {
  records::ProfileExtractionStatus ended;
  {
    auto held = lock_status_file(watch.korvane, kProfileFolder);
    if (!held) {
      profile_monitor_warn("Warning: profile extraction monitor could not lock its status: " + held.error());
      return ProfileSettle::retry;
    }
    const records::ProfileExtractionStatus status = read_profile_status(watch.korvane);
    if (status.status != records::kExtractionRunning || status.session_id != watch.session_id)
      return ProfileSettle::done;
    ended.started_at = status.started_at;
    ended.completed_at = now_iso8601();
    ended.session_id = watch.session_id;
    if (project_knowledge::project_profile_is_default(watch.korvane)) {
      ended.status = std::string(records::kExtractionFailed);
      ended.error = std::string(kProfileNotProduced);
    } else {
      ended.status = std::string(records::kExtractionCompleted);
      ended.source_fingerprint = watch.fingerprint;
    }
    if (auto written = write_profile_status(watch.korvane, ended); !written)
      profile_monitor_warn("Warning: failed to update profile status: " + written.error());
  }
  emit_extraction_status(app, kProfileStatusEvent, ended.status, ended.error, ended.session_id);
  if (ended.status == records::kExtractionCompleted && watch.korvane.has_parent_path())
    detect_and_store_worktree_assets(watch.korvane, watch.korvane.parent_path(), state.services()->git_time_limits);
  return ProfileSettle::done;
}

}  // namespace

void watch_profile_extraction(agent_monitors::MonitorClock& clock, const ProfileWatch& watch) {
  const auto poll = clock.timings().extraction_poll;
  while (state::AppState* state = clock.wait(poll)) {
    // Unknown (a poisoned manager lock) is live for this poll: never settle a run one cannot see.
    if (agent_monitors::session_liveness(*state, watch.session_id) != agent_monitors::SessionLiveness::gone) continue;
    if (settle_profile_run(clock.app(), *state, watch) == ProfileSettle::done) return;
  }
}

Result<void> start_profile_monitor(const platform::AppHandlePtr& app, ProfileWatch watch) {
  return agent_monitors::start_monitor(app, "project-profile extraction",
                                       [watch = std::move(watch)](agent_monitors::MonitorClock& clock) {
                                         watch_profile_extraction(clock, watch);
                                         if (watch.claim) watch.claim->release();
                                       });
}

}  // namespace korvane::extraction_runs
