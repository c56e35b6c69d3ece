// The agent start that follows a stage hand-off, through the agent-session seam.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::stage_pipeline {

// Starts the agent of `stage` (no launch mode, nothing resumed); the session is
// dropped, a failure is start_stage_agent_core's text.
Result<void> handoff_auto_start_implementer(const platform::AppHandlePtr& app, state::AppState& state,
                                            std::string_view task_id, std::string_view stage);

}  // namespace korvane::stage_pipeline
