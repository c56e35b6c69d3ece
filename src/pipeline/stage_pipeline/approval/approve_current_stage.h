// The one operation that records the builder's approval of the stage a task is
// in: stage check, worktree drift, sweep of pending work, base-branch sync and,
// for review and release, the gate that sends a task that cannot merge with its
// base back to implementation. It never advances the task.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error_prefixes.h"
#include "base/result.h"
#include "platform/shell.h"
#include "records/task_state/state_json.h"

namespace korvane::stage_pipeline {

// `state` was just read from `task_folder`; git work (sweep, sync) runs on it
// without the state lock, and what it recorded is written under the lock onto
// state.json as it is then, with the approval; `state` ends as written.
// Errors: "Cannot approve {stage}: task is in '{current}' stage",
// "ERR_WORKTREE_DRIFT_RECOVERED: stage `{stage}` worktree changed since
// stage_work_complete was armed — agent is reconciling.", "ERR_SYNC_CONFLICT:
// feature branch cannot auto-merge with {base} — task routed back to
// implementer." (after the loop-back), and the state file's errors.
// `app` may be null: then no front-end events.
Result<void> approve_current_stage(const std::filesystem::path& root, const std::filesystem::path& task_folder,
                                   records::StateJson& state, std::string_view stage,
                                   const platform::AppHandlePtr& app);

}  // namespace korvane::stage_pipeline
