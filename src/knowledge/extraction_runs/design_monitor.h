// The monitor of a design-system run: it waits until the terminal manager no
// longer holds the agent's session, then settles that run's status by whether
// design-system.md is still the default template, and tells the page.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "agents/monitors/monitor_thread.h"
#include "base/result.h"
#include "knowledge/extraction_runs/run_monitor_claim.h"
#include "platform/shell.h"

namespace korvane::extraction_runs {

struct DesignWatch {
  std::filesystem::path korvane;
  std::string session_id;
  // Held until the run is settled (or the monitor stops), so no status repair overrules it.
  std::optional<RunMonitorClaim> claim;
};

// The body: polls every extraction_poll; a poisoned manager lock counts as
// live. Settles only a "running" status that names the watched session (a
// status that could not be written at the start reads "not_started", and the
// monitor then ends without a word).
void watch_design_extraction(agent_monitors::MonitorClock& clock, const DesignWatch& watch);

// "Failed to start the design-system extraction monitor: <e>".
Result<void> start_design_monitor(const platform::AppHandlePtr& app, DesignWatch watch);

}  // namespace korvane::extraction_runs
