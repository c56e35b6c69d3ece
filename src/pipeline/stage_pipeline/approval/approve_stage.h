// The builder's and the orchestrator's approval of a task's current stage, one
// road for both: the approval itself, and the recovery when the sync with the
// base branch met a conflict and the task was sent back to implementation.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_state/state_json.h"

namespace korvane::state {
class AppState;
}

namespace korvane::stage_pipeline {

// approve_current_stage, then "review.approved". On its ERR_SYNC_CONFLICT: the
// core has already looped the task back, so the task's sessions stop, the
// loop-back is announced and the implementer starts; the conflict stays the
// error. `task` was just read from `task_folder` and ends as written.
Result<void> approve_stage(const platform::AppHandlePtr& app, state::AppState& state, const std::filesystem::path& root,
                           const std::filesystem::path& task_folder, records::StateJson& task, std::string_view task_id,
                           std::string_view stage);

}  // namespace korvane::stage_pipeline
