// The body of `handoff_to_next_stage`: locate the task and let the stage
// pipeline hand it over.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

// The pipeline's error unchanged ("ERR_STAGE_HANDOFF_FAILED: ...",
// "ERR_SYNC_CONFLICT: ..."); otherwise the reloaded task.
Result<records::TaskDetail> handoff_to_next_stage(const platform::AppHandlePtr& app, state::AppState& state,
                                                  std::string_view task_id, std::string_view from_stage,
                                                  std::string_view next_stage);

}  // namespace korvane::commands::tasks
