// The review planner's watcher: a monitor thread that turns a planner session
// which ended, or ran past its poll limit, without an accepted plan into the
// failed plan event. It never stops the session: a plan submitted after the
// limit is still accepted and announced.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "agents/monitors/monitor_thread.h"
#include "base/result.h"
#include "platform/shell.h"

namespace korvane::review_planner {

struct PlannerWatch {
  std::string plan_id;
  std::string session_id;
  std::chrono::milliseconds poll{1000};
  std::uint32_t polls = 1800;
};

// The monitor's body: every poll counts, one whose look at the session was
// blocked by a poisoned lock too.
void watch_review_planner(agent_monitors::MonitorClock& clock, const PlannerWatch& watch);

// Starts the body on a monitor thread with the poll and limit in force now;
// "Failed to start the review planner monitor: …" when no thread can be made.
Result<void> start_review_planner_watch(const platform::AppHandlePtr& app, const std::string& plan_id,
                                        const std::string& session_id);

}  // namespace korvane::review_planner
