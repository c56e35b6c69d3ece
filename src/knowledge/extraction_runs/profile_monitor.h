// The monitor of a project-profile run: it waits until the terminal manager no
// longer holds the agent's session, then settles that run's status by whether
// project.md is still the default profile, tells the page, and after a
// completed run stores the detected worktree assets.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "agents/monitors/monitor_thread.h"
#include "base/result.h"
#include "knowledge/extraction_runs/run_monitor_claim.h"
#include "platform/shell.h"

namespace korvane::extraction_runs {

struct ProfileWatch {
  std::filesystem::path korvane;
  std::string session_id;
  // The project fingerprint taken when the run's agent was started.
  std::string fingerprint;
  // Held until the run is settled (or the monitor stops), so no status repair overrules it.
  std::optional<RunMonitorClaim> claim;
};

// The body: polls every extraction_poll; a poisoned manager lock counts as
// live. Settles only a "running" status that names the watched session, so a
// run settled elsewhere or a newer run is left alone.
void watch_profile_extraction(agent_monitors::MonitorClock& clock, const ProfileWatch& watch);

// "Failed to start the project-profile extraction monitor: <e>".
Result<void> start_profile_monitor(const platform::AppHandlePtr& app, ProfileWatch watch);

}  // namespace korvane::extraction_runs
