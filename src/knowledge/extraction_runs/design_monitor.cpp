// Polling a design-system run to its end, then settling it under the status lock.
#include "knowledge/extraction_runs/design_monitor.h"

#include <utility>

#include "agents/monitors/monitor_timings.h"
#include "agents/monitors/session_watch.h"
#include "base/time_text.h"
#include "knowledge/extraction_runs/design_extraction.h"
#include "knowledge/extraction_runs/extraction_events.h"
#include "knowledge/extraction_runs/status_files.h"
#include "base/logging/log.h"

namespace korvane::extraction_runs {
namespace {

constexpr std::string_view kDesignMonitorTarget = "korvane_lib::design_system";

void design_monitor_warn(const std::string& line) { logging::log_warn(kDesignMonitorTarget, line); }

enum class DesignSettle { retry, done };

// Read, verdict and write under the status file's lock, so a stale-run repair
// or a newer run's start in between is never overwritten.
DesignSettle settle_design_run(const platform::AppHandlePtr& app, const DesignWatch& watch) {
  records::ExtractionStatus ended;
  {
    auto held = lock_status_file(watch.korvane, kDesignFolder);
    if (!held) {
      design_monitor_warn("Warning: design extraction monitor could not lock its status: " + held.error());
      return DesignSettle::retry;
    }
    const records::ExtractionStatus status = read_design_extraction_status(watch.korvane);
    if (status.status != records::kExtractionRunning || status.session_id != watch.session_id)
      return DesignSettle::done;
    ended.started_at = status.started_at;
    ended.completed_at = now_iso8601();
    ended.session_id = watch.session_id;
    if (design_system_is_default(watch.korvane)) {
      ended.status = std::string(records::kExtractionFailed);
      ended.error = std::string(kDesignNotProduced);
    } else {
      ended.status = std::string(records::kExtractionCompleted);
    }
    if (auto written = write_design_extraction_status(watch.korvane, ended); !written)
      design_monitor_warn("Warning: failed to update extraction status: " + written.error());
  }
  emit_extraction_status(app, kDesignStatusEvent, ended.status, ended.error, ended.session_id);
  return DesignSettle::done;
}

}  // namespace

void watch_design_extraction(agent_monitors::MonitorClock& clock, const DesignWatch& watch) {
  const auto poll = clock.timings().extraction_poll;
  while (state::AppState* state = clock.wait(poll)) {
    // Unknown (a poisoned manager lock) is live for this poll: never settle a run one cannot see.
    if (agent_monitors::session_liveness(*state, watch.session_id) != agent_monitors::SessionLiveness::gone) continue;
    if (settle_design_run(clock.app(), watch) == DesignSettle::done) return;
  }
}

Result<void> start_design_monitor(const platform::AppHandlePtr& app, DesignWatch watch) {
  return agent_monitors::start_monitor(app, "design-system extraction",
                                       [watch = std::move(watch)](agent_monitors::MonitorClock& clock) {
                                         watch_design_extraction(clock, watch);
                                         if (watch.claim) watch.claim->release();
                                       });
}

}  // namespace korvane::extraction_runs
