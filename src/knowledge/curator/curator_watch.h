// The monitor of one curator run: it settles the run when the agent's session
// ends, and stops ("reaps") a session still running a grace period after the
// agent recorded its submission. It ends without a word when the status is no
// longer this run's "running" (settled elsewhere, or a newer run).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "agents/monitors/monitor_thread.h"
#include "base/result.h"
#include "platform/shell.h"

namespace korvane::curator {

struct CuratorWatch {
  std::filesystem::path korvane_folder;  // of the project the run was started for
  std::string session_id;
  std::optional<std::string> fingerprint;  // taken at the launch, stored on completion
};

// The monitor's body, polling with the curator timings in force at its start.
void watch_curator(agent_monitors::MonitorClock& clock, const CuratorWatch& watch);

// Starts watch_curator on a detached thread; "Failed to start the curator monitor: {}".
Result<void> start_curator_monitor(const platform::AppHandlePtr& app, CuratorWatch watch);

}  // namespace korvane::curator
