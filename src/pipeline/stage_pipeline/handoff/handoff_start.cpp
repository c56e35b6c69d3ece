// The agent start that follows a stage hand-off, through the agent-session seam.
#include "pipeline/stage_pipeline/handoff/handoff_start.h"

#include "agents/sessions/agent_launcher.h"

namespace korvane::stage_pipeline {

Result<void> handoff_auto_start_implementer(const platform::AppHandlePtr& app, state::AppState& state,
                                            std::string_view task_id, std::string_view stage) {
  KORVANE_TRY(agent_sessions::start_stage_agent_core(app, state, task_id, stage, std::nullopt, std::nullopt));
  return {};
}

}  // namespace korvane::stage_pipeline
