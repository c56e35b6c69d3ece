// The agent start that follows a stage hand-off, through the agent-session seam.
#include "agents/sessions/agent_launcher.h"
#include "store/task_store/command_helpers.h"

namespace korvane::task_store {

Result<void> handoff_auto_start_implementer(const platform::AppHandlePtr& app, state::AppState& state,
                                            std::string_view task_id, std::string_view stage) {
  KORVANE_TRY(agent_sessions::start_stage_agent_core(app, state, task_id, stage, std::nullopt, std::nullopt));
  return {};
}

}  // namespace korvane::task_store
