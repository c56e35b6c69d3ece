// Readying the task's worktree just before a stage agent starts, and choosing
// the folder the agent runs in: a missing worktree is created, an existing one
// is brought up to date with its base branch, and a review or release launch
// with a sync conflict still owed is refused and sent back to implementation.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_state/state_json.h"

namespace korvane::agent_launch {

// Whether a recorded `worktreePath` is, lexically after normalising, the
// task's own <root>/.korvane-worktrees/<id>. state.json arrives from other
// builders, so any other path (even one that exists) is treated as stale.
bool is_own_task_worktree_path(const std::filesystem::path& root, std::string_view task_id, std::string_view recorded);

// Changes `state` in place and writes it after each step that changed it. A
// root that is not a git work tree is the answer at once, nothing touched.
// Errors: write_state_json's, create_worktree's, perform_loop_back's, and
// "ERR_SYNC_CONFLICT: feature branch cannot auto-merge with <base> — launch
// refused, task routed back to implementer." once the task is looped back.
// `app` may be null: no front-end events then.
Result<std::filesystem::path> sync_worktree_before_launch(const std::filesystem::path& root, std::string_view task_id,
                                                          const std::filesystem::path& task_folder,
                                                          records::StateJson& state, const platform::AppHandlePtr& app);

}  // namespace korvane::agent_launch
