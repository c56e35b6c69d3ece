// The background jobs that start curator runs: the staleness check (after a
// project opens and after a task is created), the bootstrap of a project
// without a map after its initialisation, and the waiter that starts the first
// run once the project set-up scans have ended.
#pragma once

#include <filesystem>
#include <string>

#include "agents/monitors/monitor_thread.h"
#include "base/result.h"
#include "knowledge/curator/curator_launch.h"
#include "platform/shell.h"
#include "knowledge/project_knowledge/launch_backoff.h"
#include "store/app_services/services.h"

namespace korvane::state {
class AppState;
}

namespace korvane::curator {

// Stops at the first of: no open project; a corrupt map (the status is then
// marked failed); a missing or default project profile; a running curator
// (after the stale-run repair); a fresh map (the stored fingerprint equals the
// project's and the run completed less than 7 days ago); a start the back-off
// holds back (the run before it failed or is not yet seen to end well, and its
// wait has not passed). Otherwise starts a run ("Warning: curator staleness
// refresh skipped: {}" when it does not start). A completed status counts as
// the good run that ends the back-off.
// The state's own curator gate holds the run back.
void refresh_curator_staleness(const platform::AppHandlePtr& app, state::AppState& state,
                               const CuratorSigninProbe& probe = probe_agent_cli_signin);
// The same with the given gate.
void refresh_curator_staleness(const platform::AppHandlePtr& app, state::AppState& state,
                               const CuratorSigninProbe& probe, project_knowledge::LaunchBackoff& backoff);

// The staleness check a project's opening asks for, once its open delay has passed.
void refresh_curator_after_open(const platform::AppHandlePtr& app);

// One pass on a thread of its own: run_matrix_curator, its error logged as
// "Warning: curator absent-map bootstrap skipped: {}".
Result<void> bootstrap_absent_curator_map(const platform::AppHandlePtr& app,
                                          const CuratorSigninProbe& probe = probe_agent_cli_signin);

// After a project's initialisation: when the profile is no longer the default,
// the map is not corrupt (else the status is marked failed), no map exists and
// the curator is not running, starts bootstrap_absent_curator_map. Whether it started one.
bool bootstrap_curator_after_init(const platform::AppHandlePtr& app, state::AppState& state,
                                  const CuratorSigninProbe& probe = probe_agent_cli_signin);

// The status word of a set-up scan's status file (project-profile or
// design-system under .korvane); "not_started" when it does not read.
std::string setup_scan_status(const std::filesystem::path& korvane_folder, std::string_view scan_folder);

// Which of the set-up scans the waiter waits for: a scan whose run did not
// start has no status that will ever settle, so it counts as settled.
struct SetupScansStarted {
  bool profile = true;
  bool design = true;
};

// The waiter's body for the project at `root`: polls until both set-up scans
// are "completed" or "failed" (giving up after the poll limit), then, unless
// the project has been closed or switched or its map is corrupt, starts a run
// when no map exists ("Warning: curator bootstrap run skipped: {}").
void await_setup_then_bootstrap_curator(agent_monitors::MonitorClock& clock, const std::filesystem::path& root,
                                        const CuratorSigninProbe& probe, SetupScansStarted started = {});

// Starts the waiter for the open project; project set-up calls it once its scans are under way.
Result<void> start_curator_bootstrap_waiter(const platform::AppHandlePtr& app, state::AppState& state,
                                            SetupScansStarted started = {},
                                            const CuratorSigninProbe& probe = probe_agent_cli_signin);

// The hook that makes the opening of a project run refresh_curator_after_open
// (reached through reviews/store/curator_staleness.h).
app_services::CuratorOpenRefresh curator_open_refresh();

}  // namespace korvane::curator
