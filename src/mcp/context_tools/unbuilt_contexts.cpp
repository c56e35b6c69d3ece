// The context tools whose builders belong to subsystems not built yet (backlog
// grooming).
// Each still reads its argument, finds the project and checks the id it will
// turn into a path, so an agent learns of a bad call before the missing builder.
#include <nlohmann/json.hpp>

#include "backlog/backlog_store.h"
#include "mcp/context_tools/context_tools.h"
#include "mcp/tools/tool_arguments.h"
#include "records/task_id/task_id.h"

namespace korvane::mcp {

ToolOutcome get_backlog_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  const std::string grooming_id = KORVANE_TRY(required_string_arg(arguments, "grooming_id"));
  KORVANE_TRY(context_project_root(app));
  KORVANE_TRY(backlog::validate_backlog_item_id(grooming_id));
  return fail("Backlog grooming contexts are not available yet");
}

}  // namespace korvane::mcp
