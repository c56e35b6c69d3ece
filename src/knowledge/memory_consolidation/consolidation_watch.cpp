// Polling a consolidator session to its end, with the time limit.
#include "knowledge/memory_consolidation/consolidation_watch.h"

#include <chrono>
#include <utility>

#include "agents/monitors/monitor_timings.h"
#include "agents/monitors/session_watch.h"
#include "knowledge/memory_consolidation/consolidation_events.h"
#include "knowledge/memory_consolidation/consolidation_failures.h"

namespace korvane::memory_consolidation {

namespace am = agent_monitors;

std::string stopped_at_limit_text(const ConsolidationWatch& watch) {
  return "Consolidation agent for " + watch.task_id + " was stopped at its time limit (session: " + watch.session_id +
         ")";
}

void watch_consolidation(am::MonitorClock& clock, const ConsolidationWatch& watch) {
  const am::MonitorTimings timings = clock.timings();
  // The deadline is set once, before the first poll, so the limit counts from the start of the
  // monitor and not from the start of the session.
  const auto deadline = clock.limit_now() + timings.consolidation_limit;
  // A null state from the wait ends the watch silently: no failure is kept, no end is announced
  // and on_end does not run.
  while (state::AppState* state = clock.wait(timings.consolidation_poll)) {
    const am::SessionLiveness liveness = am::session_liveness(*state, watch.session_id);
    bool stopped_at_limit = false;
    if (liveness == am::SessionLiveness::gone) {
      // A session that is gone may have finished or been stopped by its watchdog, and only the
      // flag tells these apart. Without a flag it counts as finished.
      stopped_at_limit = watch.timed_out && watch.timed_out->load();
    } else if (clock.limit_now() < deadline) {
      continue;
    } else if (am::reap_session(*state, watch.session_id, "consolidation")) {
      stopped_at_limit = true;
    } else {
      // A poisoned manager lock: the verdict waits for the next poll.
      continue;
    }
    // The failure is reported before the end is announced, and on_end comes last because it may
    // launch the waiting task on this same thread.
    if (stopped_at_limit)
      report_failed_consolidation(clock.app(), watch.root, watch.task_id, stopped_at_limit_text(watch));
    emit_consolidation_finished(clock.app(), watch.task_id, watch.session_id);
    if (watch.on_end) watch.on_end(clock);
    return;
  }
}

Result<void> start_consolidation_monitor(const platform::AppHandlePtr& app, ConsolidationWatch watch) {
  // The closure owns the watch, so the reference passed on stays valid for as long as the thread
  // polls.
  return am::start_monitor(app, "consolidation",
                           [watch = std::move(watch)](am::MonitorClock& clock) { watch_consolidation(clock, watch); });
}

}  // namespace korvane::memory_consolidation
