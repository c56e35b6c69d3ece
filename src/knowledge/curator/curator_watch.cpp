// Polling a curator run to its end under the curator's lock.
#include "knowledge/curator/curator_watch.h"

#include <chrono>

#include "agents/monitors/monitor_timings.h"
#include "agents/monitors/session_watch.h"
#include "knowledge/curator/curator_status_changes.h"
#include "base/logging/log.h"
#include "reviews/store/curator_status_file.h"

namespace korvane::curator {
namespace {

constexpr std::string_view kCuratorWatchTarget = "korvane_lib::curator";

}  // namespace

void watch_curator(agent_monitors::MonitorClock& clock, const CuratorWatch& watch) {
  const auto timings = clock.timings();
  // The first poll that saw the submission with the session still live; never reset.
  std::optional<std::chrono::steady_clock::time_point> submission_seen;
  while (state::AppState* state = clock.wait(timings.curator_poll)) {
    // Held from the read to the settling write, so a submission recorded in
    // between is never lost and a repair never settles the run twice.
    auto held = reviews::lock_curator_status(watch.korvane_folder);
    if (!held) {
      logging::log_warn(kCuratorWatchTarget, "Warning: curator monitor could not lock its status: " + held.error());
      continue;
    }
    const records::CuratorStatus status = reviews::load_curator_status(watch.korvane_folder);
    // Settled elsewhere, or a newer run's: its session is none of this monitor's business.
    if (status.status != records::kCuratorRunning || status.session_id != watch.session_id) return;
    const auto liveness = agent_monitors::session_liveness(*state, watch.session_id);
    if (liveness == agent_monitors::SessionLiveness::gone) {
      if (status.submission_recorded)
        mark_curator_run_complete(clock.app(), watch.korvane_folder, watch.session_id, status, watch.fingerprint);
      else
        mark_curator_run_failed(clock.app(), watch.korvane_folder, watch.session_id, status);
      return;
    }
    if (!status.submission_recorded) continue;
    // Counted on the services' clock, as every monitor's limit is.
    const auto now = clock.limit_now();
    if (!submission_seen) submission_seen = now;
    if (now - *submission_seen < timings.curator_grace) continue;
    // The agent delivered but its process lingers: stop it and count the run
    // as done. A poisoned manager lock skips the stop, not the completion.
    if (liveness == agent_monitors::SessionLiveness::live)
      agent_monitors::reap_session(*state, watch.session_id, "wedged curator");
    mark_curator_run_complete(clock.app(), watch.korvane_folder, watch.session_id, status, watch.fingerprint);
    return;
  }
}

Result<void> start_curator_monitor(const platform::AppHandlePtr& app, CuratorWatch watch) {
  return agent_monitors::start_monitor(
      app, "curator", [watch = std::move(watch)](agent_monitors::MonitorClock& clock) { watch_curator(clock, watch); });
}

}  // namespace korvane::curator
