// The sync records of a task worktree: events in the state, events to the front end.
#include "pipeline/stage_pipeline/approval/worktree_sync_records.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"

namespace korvane::stage_pipeline {
namespace {

// Goes into both the state event and the front-end payload, and only when at least one lock file
// was resolved automatically.
constexpr std::string_view kLockResolutionStrategy = "keep-ours";

// Serves the merged and the up-to-date outcome alike. The payload has the same keys either way:
// with no lock files it carries an empty autoResolvedLockFiles and a null lockResolutionStrategy,
// while the state event leaves those two keys out.
void emit_completed(const platform::AppHandlePtr& app, std::string_view task_id, std::string_view base_branch,
                    std::uint32_t merged, const std::vector<std::string>& lock_files) {
  // Without an app handle only the message is dropped; the caller's change to the state stands.
  if (!app) return;
  emit_to_frontend(app, "korvane:worktree-sync-completed",
                   {{"taskId", task_id},
                    {"baseBranch", base_branch},
                    {"mergedCommits", merged},
                    {"autoResolvedLockFiles", lock_files},
                    {"lockResolutionStrategy",
                     lock_files.empty() ? nlohmann::json(nullptr) : nlohmann::json(kLockResolutionStrategy)}});
}

// Also used when the sync itself failed, so the front end gets one event name for both cases; only
// the event type in the state tells them apart.
void emit_conflict(const platform::AppHandlePtr& app, std::string_view task_id, std::string_view base_branch,
                   std::string_view message) {
  if (!app) return;
  emit_to_frontend(app, "korvane:worktree-sync-conflict",
                   {{"taskId", task_id}, {"baseBranch", base_branch}, {"conflictMessage", message}});
}

}  // namespace

void record_worktree_sync_result(records::StateJson& state, std::string_view task_id, std::string_view base_branch,
                                 const worktree::BaseSyncOutcome& outcome, const platform::AppHandlePtr& app) {
  // The clock is read once, so updated_at, the event and worktree_last_synced_at carry the same
  // time.
  std::string now = now_iso8601();
  state.updated_at = now;
  if (std::holds_alternative<worktree::BaseSyncAlreadyUpToDate>(outcome)) {
    state.events.push_back({{"type", "worktree_sync_skipped"},
                            {"timestamp", now},
                            {"base_branch", base_branch},
                            {"reason", "already_up_to_date"}});
    state.worktree_last_synced_at = now;
    emit_completed(app, task_id, base_branch, 0, {});
  } else if (const auto* conflict = std::get_if<worktree::BaseSyncConflict>(&outcome)) {
    // worktree_last_synced_at is left alone here, so it keeps the time of the last sync that went
    // through.
    state.events.push_back({{"type", "worktree_sync_conflict"},
                            {"timestamp", now},
                            {"base_branch", base_branch},
                            {"conflict_message", conflict->message}});
    emit_conflict(app, task_id, base_branch, conflict->message);
  } else {
    // The last branch takes whatever was not tested above, and std::get throws on any type but
    // BaseSyncSynced. A new outcome type needs its own branch before this one.
    const auto& synced = std::get<worktree::BaseSyncSynced>(outcome);
    nlohmann::json event = {{"type", "worktree_synced"},
                            {"timestamp", now},
                            {"base_branch", base_branch},
                            {"merged_commits", synced.merged_commits}};
    if (!synced.auto_resolved_lock_files.empty()) {
      event["auto_resolved_lock_files"] = synced.auto_resolved_lock_files;
      event["lock_resolution_strategy"] = kLockResolutionStrategy;
    }
    state.events.push_back(std::move(event));
    state.worktree_last_synced_at = now;
    emit_completed(app, task_id, base_branch, synced.merged_commits, synced.auto_resolved_lock_files);
  }
}

// For a sync that ended in an error instead of an outcome. The error text travels to the front end
// as conflictMessage, and worktree_last_synced_at does not move.
void record_worktree_sync_failure(records::StateJson& state, std::string_view task_id, std::string_view base_branch,
                                  std::string_view error, const platform::AppHandlePtr& app) {
  std::string now = now_iso8601();
  state.updated_at = now;
  state.events.push_back({{"type", "worktree_sync_invocation_failed"},
                          {"timestamp", now},
                          {"base_branch", base_branch},
                          {"error_message", error}});
  emit_conflict(app, task_id, base_branch, error);
}

}  // namespace korvane::stage_pipeline
