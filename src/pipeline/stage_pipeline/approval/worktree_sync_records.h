// Recording a base-branch sync of a task worktree in the task's state (in memory;
// the caller writes state.json) and telling the front end.
#pragma once

#include <string_view>

#include "platform/shell.h"
#include "records/task_state/state_json.h"
#include "git/worktree/base_sync_outcome.h"

namespace korvane::stage_pipeline {

// "worktree_synced", "worktree_sync_skipped" or "worktree_sync_conflict";
// `worktreeLastSyncedAt` moves unless it was a conflict; emits
// `korvane:worktree-sync-completed` or `korvane:worktree-sync-conflict`.
void record_worktree_sync_result(records::StateJson& state, std::string_view task_id, std::string_view base_branch,
                                 const worktree::BaseSyncOutcome& outcome, const platform::AppHandlePtr& app);

// "worktree_sync_invocation_failed" and `korvane:worktree-sync-conflict` with the error.
void record_worktree_sync_failure(records::StateJson& state, std::string_view task_id, std::string_view base_branch,
                                  std::string_view error, const platform::AppHandlePtr& app);

}  // namespace korvane::stage_pipeline
