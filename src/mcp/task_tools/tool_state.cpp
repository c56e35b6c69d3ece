// The application state behind a tool call's handle.
#include "mcp/task_tools/tool_state.h"

#include "mcp/tools/tool_handler.h"
#include "store/state/state.h"

namespace korvane::mcp {

Result<std::shared_ptr<state::AppState>> tool_app_state(const platform::AppHandlePtr& app) {
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  return state;
}

}  // namespace korvane::mcp
