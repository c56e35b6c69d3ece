// An agent's token names its task, stage and role, so these refusals hold
// whatever address the agent connected with; hiding tools in the listing alone
// would not stop an agent that calls them by name.
#include "mcp/tools/agent_call_checks.h"

#include "mcp/tools/tool_arguments.h"
#include "mcp/tools/tool_sets.h"
#include "state/state.h"

namespace korvane::mcp {

std::optional<std::string> context_tool_refusal(std::string_view tool, const std::optional<std::string>& stage) {
  if (!is_context_tool(tool)) return std::nullopt;
  std::optional<std::string_view> session_stage;
  if (stage) session_stage = *stage;
  if (context_tool_for_stage(session_stage) == tool) return std::nullopt;
  return "Context-tool access denied: '" + std::string(tool) + "' is not available to a '" +
         stage.value_or("(none)") +
         "' session. Each agent may only call the context tool mapped to its own stage.";
}

std::optional<std::string> bound_agent_refusal(std::string_view tool, const nlohmann::json& arguments,
                                               const RequestAccess& access) {
  if (access.access != Access::agent || !access.agent) return std::nullopt;
  if (find_tool_row(tool) != nullptr && !is_agent_tool(tool))
    return "Agent access denied: '" + std::string(tool) +
           "' is reserved for the orchestrating client and is not available to agent sessions.";
  auto task_id = optional_string_arg(arguments, "task_id");
  if (task_id) return task_access_refusal(access, tool, *task_id);
  return std::nullopt;
}

std::optional<std::string> task_access_refusal(const RequestAccess& access, std::string_view what,
                                               std::string_view task_id) {
  if (access.access != Access::agent || !access.agent || !access.agent->task_id) return std::nullopt;
  const std::string& bound = *access.agent->task_id;
  if (task_id == bound) return std::nullopt;
  return "Task access denied: this agent session is bound to task '" + bound + "' and may not call '" +
         std::string(what) + "' for task '" + std::string(task_id) + "'.";
}

std::optional<std::string> project_switch_refusal(const RequestAccess& access, state::AppState& state) {
  if (access.access != Access::agent || !access.agent || !access.agent->project_root) return std::nullopt;
  auto open = state.current_repo_path();
  if (open && *open == *access.agent->project_root) return std::nullopt;
  return "Project access denied: this agent session was started for the project at " +
         access.agent->project_root->string() + ", which is no longer the open project.";
}

}  // namespace korvane::mcp
