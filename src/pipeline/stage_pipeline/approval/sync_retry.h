// Trying again a base-branch sync of the task worktree that ended in a conflict
// or could not run, at the next natural occasion (approval of review or release,
// a completed phase, an agent launch).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "platform/shell.h"
#include "records/task_state/state_json.h"

namespace korvane::stage_pipeline {

struct SyncRetryNothingToReport {
  bool operator==(const SyncRetryNothingToReport&) const = default;
};
struct SyncRetryConflict {
  std::string message;
  std::string base_branch;
  bool operator==(const SyncRetryConflict&) const = default;
};
struct SyncRetryGitToolingError {
  std::string detail;
  std::string base_branch;
  bool operator==(const SyncRetryGitToolingError&) const = default;
};
using SyncRetryOutcome = std::variant<SyncRetryNothingToReport, SyncRetryConflict, SyncRetryGitToolingError>;

// "Sync conflict on base branch `{base}`" / "Cannot merge with base branch `{base}`
// — git needs updating"; empty for nothing to report.
std::string sync_retry_reason(const SyncRetryOutcome& outcome);

// When the newest sync event is a conflict or a failed run and the worktree is
// clean, syncs again, records the outcome on `state` and writes it under the
// task's state lock (`state` ends as written; a failed write is only reported).
SyncRetryOutcome retry_pending_worktree_sync(const std::filesystem::path& root, std::string_view task_id,
                                             const std::filesystem::path& task_folder, records::StateJson& state,
                                             const platform::AppHandlePtr& app);

}  // namespace korvane::stage_pipeline
