// Polling an operational-rules run to its end and settling its status under
// the status file's lock.
#include "knowledge/extraction_runs/ops_rules_monitor.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "agents/monitors/monitor_thread.h"
#include "agents/monitors/monitor_timings.h"
#include "agents/monitors/session_watch.h"
#include "base/read_text_file.h"
#include "base/time_text.h"
#include "base/digest/sha256_hex.h"
#include "knowledge/extraction_runs/extraction_events.h"
#include "knowledge/extraction_runs/ops_rules_extraction.h"
#include "knowledge/extraction_runs/status_files.h"
#include "base/logging/log.h"
#include "store/store_paths/store_path.h"

namespace korvane::extraction_runs {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOpsMonitorTarget = "korvane_lib::ops_rules";
constexpr std::string_view kOpsRulesRelative = "ops-rules/rules.json";

void ops_monitor_warn(const std::string& line) { logging::log_warn(kOpsMonitorTarget, line); }

records::OpsRulesStatus ops_completed_record(const records::OpsRulesStatus& previous, const OpsRulesWatch& watch) {
  records::OpsRulesStatus done;
  done.status = std::string(records::kExtractionCompleted);
  done.started_at = previous.started_at;
  done.completed_at = now_iso8601();
  done.session_id = watch.session_id;
  done.source_hash = watch.source_hash;
  return done;
}

bool ops_status_is_this_run(const records::OpsRulesStatus& status, const OpsRulesWatch& watch) {
  return status.status == records::kExtractionRunning && status.session_id == watch.session_id;
}

void ops_write_and_tell(const platform::AppHandlePtr& app, const OpsRulesWatch& watch,
                        const records::OpsRulesStatus& settled, std::string_view failure_prefix) {
  if (auto written = write_ops_rules_status(watch.korvane, settled); !written)
    ops_monitor_warn(std::string(failure_prefix) + written.error());
  emit_extraction_status(app, kOpsRulesStatusEvent, settled.status, settled.error, settled.session_id);
}

// The session ended on its own: completed when it left rules of its own, else
// failed. A status that is no longer this run's is left alone. When the lock
// cannot be had the monitor ends anyway: the session is gone, so the status
// command's stale-run repair settles the run.
void ops_settle_ended(const platform::AppHandlePtr& app, const OpsRulesWatch& watch) {
  auto held = lock_status_file(watch.korvane, kOpsRulesFolder);
  if (!held) {
    ops_monitor_warn("Warning: ops-rules monitor could not lock its status: " + held.error());
    return;
  }
  const records::OpsRulesStatus status = read_ops_rules_status(watch.korvane);
  if (!ops_status_is_this_run(status, watch)) return;
  records::OpsRulesStatus settled;
  if (rules_written_since(watch.korvane, watch.before)) {
    settled = ops_completed_record(status, watch);
  } else {
    settled.status = std::string(records::kExtractionFailed);
    settled.started_at = status.started_at;
    settled.completed_at = now_iso8601();
    settled.error = "Operational-rules extraction did not produce output";
    settled.session_id = watch.session_id;
  }
  ops_write_and_tell(app, watch, settled, "Warning: failed to update ops-rules status: ");
}

// The rules are in place or the budget is spent while the session lives: the
// session is stopped (its tree is killed after the stop's grace) whatever the
// status says, since it is this monitor's agent and nothing else bounds it;
// the status is settled only while it is still this run's.
void ops_stop_and_settle(const platform::AppHandlePtr& app, state::AppState& state, const OpsRulesWatch& watch) {
  // Tested again here rather than taken from the last poll: rules written in
  // the last moments of the budget still count.
  const bool written = rules_written_since(watch.korvane, watch.before);
  // Stopped before the status lock is taken: the stop may wait out its grace,
  // and the status command must not wait with it.
  agent_monitors::reap_session(state, watch.session_id, "ops-rules extraction");
  auto held = lock_status_file(watch.korvane, kOpsRulesFolder);
  if (!held) {
    ops_monitor_warn("Warning: ops-rules monitor could not lock its status: " + held.error());
    return;
  }
  const records::OpsRulesStatus status = read_ops_rules_status(watch.korvane);
  if (!ops_status_is_this_run(status, watch)) return;
  const records::OpsRulesStatus settled =
      written ? ops_completed_record(status, watch) : mark_ops_rules_timed_out(status, watch.session_id);
  ops_write_and_tell(app, watch, settled, "Warning: failed to update settled ops-rules status: ");
}

}  // namespace

std::optional<RulesFileStamp> stamp_rules_file(const fs::path& korvane) {
  const auto file = store_paths::readable_store_path(korvane, kOpsRulesRelative);
  if (!file) return std::nullopt;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(*file, error))) return std::nullopt;
  // The time before the bytes: a rewrite in between shows as a newer time later.
  const auto modified = fs::last_write_time(*file, error);
  if (error) return std::nullopt;
  auto bytes = read_file_bytes(*file);
  if (!bytes) return std::nullopt;
  return RulesFileStamp{modified, bytes->size(), digest::sha256_hex(*bytes).value_or(std::string())};
}

bool rules_written_since(const fs::path& korvane, const std::optional<RulesFileStamp>& before) {
  if (!has_ops_rules(korvane)) return false;
  const auto now = stamp_rules_file(korvane);
  return now && (!before || *now != *before);
}

void watch_ops_rules_extraction(agent_monitors::MonitorClock& clock, const OpsRulesWatch& watch) {
  const auto timings = clock.timings();
  const auto started = clock.limit_now();
  while (state::AppState* state = clock.wait(timings.extraction_poll)) {
    // A poisoned manager lock reads as "unknown": the session counts as live.
    if (agent_monitors::session_liveness(*state, watch.session_id) == agent_monitors::SessionLiveness::gone) {
      ops_settle_ended(clock.app(), watch);
      return;
    }
    // No idle rule: in print mode the agent CLI writes nothing to its terminal
    // until it ends, so a quiet terminal says nothing about a healthy run. The
    // rules file and the time budget end the wait.
    const bool budget_spent = clock.limit_now() - started >= timings.ops_rules_limit;
    if (!budget_spent && !rules_written_since(watch.korvane, watch.before)) continue;
    ops_stop_and_settle(clock.app(), *state, watch);
    return;
  }
}

Result<void> start_ops_rules_monitor(const platform::AppHandlePtr& app, OpsRulesWatch watch) {
  return agent_monitors::start_monitor(app, "ops-rules",
                                       [watch = std::move(watch)](agent_monitors::MonitorClock& clock) {
                                         watch_ops_rules_extraction(clock, watch);
                                         if (watch.claim) watch.claim->release();
                                       });
}

}  // namespace korvane::extraction_runs
