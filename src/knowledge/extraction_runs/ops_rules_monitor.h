// The monitor of an operational-rules run: it polls the agent's session, ends
// the run early once the agent has written its rules, stops it at the time
// budget, and settles the run's own "running" status. A re-run starts over an
// earlier run's rules.json, so "written" means changed since the stamp the run
// took before its spawn.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "knowledge/extraction_runs/run_monitor_claim.h"
#include "platform/shell.h"

namespace korvane::agent_monitors {
class MonitorClock;
}

namespace korvane::extraction_runs {

// What rules.json was when a run started: its modification time, size and
// the SHA-256 of its bytes.
struct RulesFileStamp {
  std::filesystem::file_time_type modified;
  std::uintmax_t size = 0;
  std::string sha256;
  bool operator==(const RulesFileStamp&) const = default;
};

// None when the file is missing or cannot be read (a link is never followed).
std::optional<RulesFileStamp> stamp_rules_file(const std::filesystem::path& korvane);

// Whether rules.json reads as a rules file and differs from `before` (any
// readable file counts when there was none).
bool rules_written_since(const std::filesystem::path& korvane, const std::optional<RulesFileStamp>& before);

struct OpsRulesWatch {
  std::filesystem::path korvane;
  std::string session_id;
  std::optional<std::string> source_hash;  // taken at the run's start; none without instruction files
  std::optional<RulesFileStamp> before;    // rules.json at the run's start
  // Held until the run is settled (or the monitor stops), so no status repair overrules it.
  std::optional<RunMonitorClaim> claim;
};

// One run's monitor loop; ends when the run is settled, left to another run,
// or the application goes.
void watch_ops_rules_extraction(agent_monitors::MonitorClock& clock, const OpsRulesWatch& watch);

// The loop on a monitor thread: "Failed to start the ops-rules monitor: <e>".
Result<void> start_ops_rules_monitor(const platform::AppHandlePtr& app, OpsRulesWatch watch);

}  // namespace korvane::extraction_runs
