// The stage hand-off: approve the stage whose agent has finished, advance the
// task and start the agent of the stage it reached, in one call.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::stage_pipeline {

// Does nothing and succeeds when the task's stored stage is no longer
// `from_stage` (a second click or a second automatic approver). Errors:
// the approval's, the advance's, "ERR_SYNC_CONFLICT: ..." (task looped back
// to implementation, its agent started), or the hand-off failure text of
// record_handoff_failure when the next agent could not start.
Result<void> handoff_stage(const platform::AppHandlePtr& app, state::AppState& state,
                           const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                           std::string_view task_id, std::string_view from_stage, std::string_view next_stage);

}  // namespace korvane::stage_pipeline
