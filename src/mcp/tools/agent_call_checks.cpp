// An agent's token names its task, stage, role and the records it owns, so
// these refusals hold whatever address the agent connected with; hiding tools
// in the listing alone would not stop an agent that calls them by name.
#include "mcp/tools/agent_call_checks.h"

#include "mcp/tools/agent_lanes.h"
#include "mcp/tools/tool_arguments.h"
#include "agents/mcp_config/tool_sets.h"
#include "store/state/state.h"

namespace korvane::mcp {

std::optional<std::string> context_tool_refusal(std::string_view tool, const std::optional<std::string>& stage) {
  if (!is_context_tool(tool)) return std::nullopt;
  std::optional<std::string_view> session_stage;
  if (stage) session_stage = *stage;
  if (context_tool_for_stage(session_stage) == tool) return std::nullopt;
  return "Context-tool access denied: '" + std::string(tool) + "' is not available to a '" + stage.value_or("(none)") +
         "' session. Each agent may only call the context tool mapped to its own stage.";
}

namespace {

std::optional<std::string> owner_refusal(const agent_tokens::AgentBinding& binding, std::string_view tool,
                                         const OwnerArgument& owner, const std::string& named) {
  const auto& owned = owned_by(binding, owner.record);
  if (owned && *owned == named) return std::nullopt;
  if (owner.record == OwnedRecord::task) {
    if (owned)
      return "Task access denied: this agent session is bound to task '" + *owned + "' and may not call '" +
             std::string(tool) + "' for task '" + named + "'.";
    return "Task access denied: this agent session is bound to no task and may not call '" + std::string(tool) +
           "' for task '" + named + "'.";
  }
  const std::string label(owner.label);
  if (owned)
    return "Owner access denied: this agent session owns " + label + " '" + *owned + "' and may not call '" +
           std::string(tool) + "' for " + label + " '" + named + "'.";
  return "Owner access denied: this agent session owns no " + label + " and may not call '" + std::string(tool) +
         "' for " + label + " '" + named + "'.";
}

}  // namespace

std::optional<std::string> bound_agent_refusal(std::string_view tool, const nlohmann::json& arguments,
                                               const RequestAccess& access) {
  if (access.access != Access::agent || !access.agent) return std::nullopt;
  const agent_tokens::AgentBinding& binding = *access.agent;
  if (find_tool_row(tool) != nullptr && !is_agent_tool(tool))
    return "Agent access denied: '" + std::string(tool) +
           "' is reserved for the orchestrating client and is not available to agent sessions.";
  // A name the catalogue lacks falls through to "Tool not implemented".
  if (find_tool_row(tool) == nullptr) return std::nullopt;
  // A context tool of another stage is refused in the words every session gets.
  if (auto refusal = context_tool_refusal(tool, binding.stage)) return refusal;
  const AgentLane lane = lane_of(binding);
  if (!lane_may_call(lane, tool))
    return "Agent access denied: '" + std::string(tool) + "' is not available to a " + std::string(lane_name(lane)) +
           " agent session.";
  for (const OwnerArgument& owner : owner_arguments()) {
    // A value that is no text names no record: every handler reads it as absent.
    auto named = optional_string_arg(arguments, owner.name);
    if (!named) continue;
    if (auto refusal = owner_refusal(binding, tool, owner, *named)) return refusal;
  }
  return std::nullopt;
}

std::optional<std::string> task_access_refusal(const RequestAccess& access, std::string_view what,
                                               std::string_view task_id) {
  if (access.access != Access::agent || !access.agent) return std::nullopt;
  return owner_refusal(*access.agent, what, owner_arguments().front(), std::string(task_id));
}

std::optional<std::string> project_switch_refusal(const RequestAccess& access, state::AppState& state) {
  if (access.access != Access::agent || !access.agent || !access.agent->project_root) return std::nullopt;
  auto open = state.current_repo_path();
  if (open && *open == *access.agent->project_root) return std::nullopt;
  return "Project access denied: this agent session was started for the project at " +
         access.agent->project_root->string() + ", which is no longer the open project.";
}

}  // namespace korvane::mcp
