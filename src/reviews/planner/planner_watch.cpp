// Polling the planner's session until it ends or its polls run out.
#include "reviews/planner/planner_watch.h"

#include "agents/monitors/monitor_timings.h"
#include "agents/monitors/session_watch.h"
#include "reviews/planner/plan_events.h"
#include "reviews/planner/planner_texts.h"
#include "store/app_services/services.h"

namespace korvane::review_planner {

// Waits one interval at a time and looks at the session after each wait; a session found gone, or
// polls used up, leads to one settle_planner_run call with the text for that case.
// start_review_planner_watch takes the interval and the limit from the app's timings and hands
// this loop to start_monitor. A null state from the clock ends the watch without settling
// anything.
void watch_review_planner(agent_monitors::MonitorClock& clock, const PlannerWatch& watch) {
  // With the defaults, 1800 polls of 1000 ms, the waits add up to 30 minutes; a limit of 0 skips
  // the loop and settles at once.
  for (std::uint32_t poll = 0; poll < watch.polls; ++poll) {
    state::AppState* state = clock.wait(watch.poll);
    if (!state) return;
    if (agent_monitors::session_liveness(*state, watch.session_id) == agent_monitors::SessionLiveness::gone) {
      settle_planner_run(clock.app(), *state, watch.plan_id, kPlannerEndedWithoutPlan);
      return;
    }
  }
  state::AppState* state = clock.now();
  if (!state) return;
  settle_planner_run(clock.app(), *state, watch.plan_id, kPlannerDidNotFinish);
}

Result<void> start_review_planner_watch(const platform::AppHandlePtr& app, const std::string& plan_id,
                                        const std::string& session_id) {
  const agent_monitors::MonitorTimings timings = state::services_of(app)->monitor_timings;
  // The ids and timings are copied into the watch, which the lambda then owns, so the monitor
  // holds no reference to this call's arguments.
  PlannerWatch watch{plan_id, session_id, timings.review_planner_poll, timings.review_planner_polls};
  return agent_monitors::start_monitor(
      app, "review planner",
      [watch = std::move(watch)](agent_monitors::MonitorClock& clock) { watch_review_planner(clock, watch); });
}

}  // namespace korvane::review_planner
