// The consolidator's monitor: polls its session until it has left the terminal
// manager, then tells the front end the run is over. A session that outlives
// the time limit is stopped; a run stopped at a limit, by the monitor or by the
// session's own watchdog, never reached its end and is kept as a failure that
// the builder can retry.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "agents/monitors/monitor_thread.h"
#include "base/result.h"
#include "platform/shell.h"
#include "agents/pty/pty_session.h"

namespace korvane::memory_consolidation {

struct ConsolidationWatch {
  std::filesystem::path root;
  std::string task_id;
  std::string session_id;
  // Set by the session's watchdog when it stopped the agent at a limit.
  pty::SharedFlag timed_out;
  // Run on the monitor's thread once the run is over and announced; none by default.
  std::function<void(agent_monitors::MonitorClock&)> on_end;
};

// "Consolidation agent for {task} was stopped at its time limit (session: {id})".
std::string stopped_at_limit_text(const ConsolidationWatch& watch);

void watch_consolidation(agent_monitors::MonitorClock& clock, const ConsolidationWatch& watch);

// "Failed to start the consolidation monitor: {}" when no thread can be made.
Result<void> start_consolidation_monitor(const platform::AppHandlePtr& app, ConsolidationWatch watch);

}  // namespace korvane::memory_consolidation
