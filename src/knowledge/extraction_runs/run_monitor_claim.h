// A live monitor's claim on the extraction run it watches. The status commands
// repair a "running" record whose agent is gone; a monitor still watching the
// run settles it better (its own verdict, the worktree assets of a completed
// profile), and a run of another korvane window has a session this process's
// terminal manager never holds. So a monitor holds an exclusive lock file in
// the per-user lock folder, named from the run's status file and session, from
// before the "running" record is written until it has settled the run. The end
// of the process lets go of it too, so a run whose monitor died with its
// program is seen as unwatched and repaired.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::extraction_runs {

// Copies share one claim; it ends at release() or with the last copy.
class RunMonitorClaim {
 public:
  struct Held;
  explicit RunMonitorClaim(std::shared_ptr<Held> held) : held_(std::move(held)) {}
  // Lets go of the claim for every copy: the run is settled, or the monitor stops watching.
  void release() const;

 private:
  std::shared_ptr<Held> held_;
};

// Claims the run of `session_id` whose status lives in `<korvane>/<folder>`.
// Without a per-user lock folder the claim holds for this process's threads
// only; the state keeps this process's claims. "Failed to claim the run's monitor: <cause>".
Result<RunMonitorClaim> claim_run_monitor(state::AppState& state, const std::filesystem::path& korvane,
                                          std::string_view folder, std::string_view session_id);

// Whether a monitor, of this state or another korvane process, still claims the run.
bool run_monitor_alive(state::AppState& state, const std::filesystem::path& korvane, std::string_view folder,
                       std::string_view session_id);

// Whether the run recorded as "running" under `session_id` is still going:
// this process's terminal manager holds its session, or a monitor still
// claims it. "Failed to lock PTY manager: {}".
Result<bool> run_still_watched(state::AppState& state, const std::filesystem::path& korvane, std::string_view folder,
                               const std::string& session_id);

}  // namespace korvane::extraction_runs
