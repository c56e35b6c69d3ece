// The worktree snapshot keys of an arming event.
#include "pipeline/stage_pipeline/handoff/worktree_keys.h"

#include <optional>

#include "pipeline/stage_pipeline/stages/worktree_drift.h"
#include "git/worktree/task_worktree.h"

namespace korvane::stage_pipeline {

// Starts from an empty object and fills it only when a worktree is recorded and passes the check,
// so trouble with the worktree gives fewer keys instead of an error.
nlohmann::json worktree_snapshot_keys(const std::filesystem::path& root, std::string_view task_id,
                                      const records::StateJson& task, const worktree::GitTimeLimits& limits) {
  // An explicit object is needed: a default json is null, and callers pass the result to update(),
  // which throws on null.
  nlohmann::json keys = nlohmann::json::object();
  if (!task.worktree_path) return keys;
  auto worktree = worktree::checked_task_worktree(root, task_id, limits);
  if (!worktree) return keys;
  stages::attach_worktree_snapshot(keys, std::optional<std::filesystem::path>(*worktree), limits);
  return keys;
}

}  // namespace korvane::stage_pipeline
