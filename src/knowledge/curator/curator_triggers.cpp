// Staleness, bootstrap and set-up waiter jobs of the curator.
#include "knowledge/curator/curator_triggers.h"

#include <chrono>
#include <system_error>

#include "agents/monitors/monitor_timings.h"
#include "base/read_text_file.h"
#include "base/codec/record.h"
#include "knowledge/curator/curator_status_changes.h"
#include "base/logging/log.h"
#include "knowledge/project_knowledge/knowledge_freshness.h"
#include "knowledge/project_knowledge/project_profile.h"
#include "knowledge/project_knowledge/source_fingerprint.h"
#include "records/review/extraction_status_event.h"
#include "reviews/store/taxonomy_store.h"
#include "store/state/state.h"
#include "store/store_paths/store_path.h"

namespace korvane::curator {
namespace {

namespace fs = std::filesystem;

// Decides when a curator run is due and starts it through run_matrix_curator. There are three ways
// in: a staleness refresh limited by a backoff, a bootstrap after initialisation when no map
// exists, and a waiter that polls the set-up scans before its bootstrap. Each one checks for a
// corrupt map before starting a run, and the two bootstraps go on only if the map is absent. The
// bootstraps run as background monitors, and a run that cannot start ends in a log warning.
constexpr std::string_view kCuratorTriggerTarget = "korvane_lib::curator";

void warn_trigger(const std::string& line) { logging::log_warn(kCuratorTriggerTarget, line); }

bool map_is_fresh(const records::CuratorStatus& status, const fs::path& root) {
  return project_knowledge::knowledge_is_fresh(
      status.source_fingerprint, project_knowledge::project_source_fingerprint(root), status.completed_at);
}

// "Running", "not started" and any word not known here count as not ended, so the waiter goes on
// polling.
bool scan_ended(std::string_view status) {
  return status == records::kCuratorCompleted || status == records::kCuratorFailed;
}

}  // namespace

void refresh_curator_staleness(const platform::AppHandlePtr& app, state::AppState& state,
                               const CuratorSigninProbe& probe) {
  // Uses the backoff kept with the app state, so separate triggers share one limit; the other
  // overload lets the caller bring its own.
  refresh_curator_staleness(app, state, probe, project_knowledge::curator_launch_backoff(state));
}

void refresh_curator_staleness(const platform::AppHandlePtr& app, state::AppState& state,
                               const CuratorSigninProbe& probe, project_knowledge::LaunchBackoff& backoff) {
  auto root = state.current_repo_path();
  if (!root) return;
  // Comes first because a corrupt map makes a run pointless: its submission would be refused. The
  // call also leaves the "failed" status behind.
  if (mark_curator_failed_if_taxonomy_corrupt(*root)) return;
  if (project_knowledge::project_profile_is_default(*root / ".korvane")) return;
  // This read also settles a dead "running" record, so a crashed run does not hold off the refresh
  // for good.
  const records::CuratorStatus status = get_curator_status(state, *root);
  if (status.status == records::kCuratorRunning) return;
  const std::string key = root->string();
  if (status.status == records::kCuratorCompleted) backoff.succeeded(key);
  // Asked before the backoff, so a fresh map does not use up a claim.
  if (map_is_fresh(status, *root)) return;
  // Task creations come by the dozen; a curator that fails, or ends without
  // making the map fresh, is started once per wait, never once per task.
  if (!backoff.try_claim(key)) return;
  if (auto started = run_matrix_curator(app, state, probe); !started) {
    // Only a run that did not start gives its claim back. One that started keeps it whatever its
    // outcome, which is what limits repeated failures.
    backoff.release(key);
    warn_trigger("Warning: curator staleness refresh skipped: " + started.error());
  }
}

void refresh_curator_after_open(const platform::AppHandlePtr& app) {
  if (!app) return;
  auto state = app->state<state::AppState>();
  if (!state) return;
  refresh_curator_staleness(app, *state);
  // What a look at another window's curator waits for before it judges that this opening left it alone.
  logging::log_info(kCuratorTriggerTarget, "[curator] staleness refresh after opening done");
}

Result<void> bootstrap_absent_curator_map(const platform::AppHandlePtr& app, const CuratorSigninProbe& probe) {
  // The sign-in probe can take up to a minute, so the whole start happens on the monitor and the
  // caller does not wait. The probe is captured by value because the caller's reference may be
  // gone by then.
  return agent_monitors::start_monitor(
      app, "curator absent-map bootstrap", [probe](agent_monitors::MonitorClock& clock) {
        state::AppState* state = clock.now();
        // No state means there is nothing left to run for, so the job ends quietly.
        if (!state) return;
        if (auto started = run_matrix_curator(clock.app(), *state, probe); !started)
          warn_trigger("Warning: curator absent-map bootstrap skipped: " + started.error());
      });
}

bool bootstrap_curator_after_init(const platform::AppHandlePtr& app, state::AppState& state,
                                  const CuratorSigninProbe& probe) {
  auto root = state.current_repo_path();
  if (!root) return false;
  if (project_knowledge::project_profile_is_default(*root / ".korvane")) return false;
  if (mark_curator_failed_if_taxonomy_corrupt(*root)) return false;
  auto taxonomy = reviews::load_taxonomy(*root);
  // Stops both on a load error and on an existing map; only a map that is plainly absent goes on.
  if (!taxonomy || *taxonomy) return false;
  if (get_curator_status(state, *root).status == records::kCuratorRunning) return false;
  if (auto started = bootstrap_absent_curator_map(app, probe); !started) {
    warn_trigger("Warning: curator absent-map bootstrap skipped: " + started.error());
    return false;
  }
  // True says that the background job was started, not that a curator is running: the job can
  // still be turned away by sign-in, slots or another run.
  return true;
}

// Whatever keeps the status from being read, be it a refused path, a missing file or malformed
// text, is answered as "not started". To the waiter that means "ask again", so a file caught at a
// bad moment costs one more poll.
std::string setup_scan_status(const fs::path& korvane_folder, std::string_view scan_folder) {
  const auto file = store_paths::readable_store_path(korvane_folder, fs::path(scan_folder) / "status.json");
  std::error_code error;
  if (!file || !fs::exists(*file, error)) return std::string(records::kCuratorNotStarted);
  auto text = read_text_file(*file);
  if (!text) return std::string(records::kCuratorNotStarted);
  // Only the status word matters here; the other keys of the record are skipped.
  auto status = codec::from_text<records::ExtractionStatusEvent>(*text);
  return status ? status->status : std::string(records::kCuratorNotStarted);
}

void await_setup_then_bootstrap_curator(agent_monitors::MonitorClock& clock, const fs::path& root,
                                        const CuratorSigninProbe& probe, SetupScansStarted started) {
  const auto timings = clock.timings();
  const fs::path korvane_folder = root / ".korvane";
  bool ended = false;
  state::AppState* state = nullptr;
  for (std::uint32_t poll = 0; poll < timings.setup_wait_polls && !ended; ++poll) {
    // Waits before the first look, so 3 polls of 2 seconds give up after about 6 seconds. The
    // state pointer is renewed by each wait, and a null one ends the job.
    state = clock.wait(timings.setup_wait_poll);
    if (!state) return;
    // A scan that was not started counts as ended: with only the profile scan started, the design
    // status is not read at all, and with neither started the loop ends after one wait. A failed
    // scan counts too, so it does not hold back the map.
    ended = (!started.profile || scan_ended(setup_scan_status(korvane_folder, "project-profile"))) &&
            (!started.design || scan_ended(setup_scan_status(korvane_folder, "design-system")));
  }
  // Also catches a limit of zero polls, where state is still null; past this point it is set.
  if (!ended) {
    warn_trigger("Curator bootstrap waiter gave up: setup scans did not reach a terminal status in time");
    return;
  }
  // The curator's tools serve the open project: a run for a project no longer
  // open would read and write another project's map.
  auto open = state->current_repo_path();
  if (!open || *open != root) {
    warn_trigger("Curator bootstrap waiter ended: the project it waited for is no longer open");
    return;
  }
  if (mark_curator_failed_if_taxonomy_corrupt(root)) return;
  auto taxonomy = reviews::load_taxonomy(root);
  // Looked at only now because a map may have appeared during the wait; an existing one needs no
  // bootstrap.
  if (!taxonomy || *taxonomy) return;
  if (auto started = run_matrix_curator(clock.app(), *state, probe); !started)
    warn_trigger("Warning: curator bootstrap run skipped: " + started.error());
}

Result<void> start_curator_bootstrap_waiter(const platform::AppHandlePtr& app, state::AppState& state,
                                            SetupScansStarted started, const CuratorSigninProbe& probe) {
  // The root is fixed when the waiter is started, not when it wakes, so the later comparison can
  // notice that another project was opened meanwhile.
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  return agent_monitors::start_monitor(app, "curator bootstrap waiter",
                                       [root, probe, started](agent_monitors::MonitorClock& clock) {
                                         // Works on copies of root, probe and started, since the
                                         // polling can outlast the call that set it up.
                                         await_setup_then_bootstrap_curator(clock, root, probe, started);
                                       });
}

app_services::CuratorOpenRefresh curator_open_refresh() { return &refresh_curator_after_open; }

}  // namespace korvane::curator
