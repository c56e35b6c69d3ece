// What a stage agent may do: the agent CLI permission mode and the tools it is
// refused. Every stage agent is kept away from the task-orchestration tools of
// the MCP server; the server refuses them to agent tokens as well, so the list
// here only spares the agent a refused call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/config/permission_tiers.h"

namespace korvane::agent_launch {

// How the agent CLI names a tool of korvane's MCP server.
inline constexpr std::string_view kKorvaneToolPrefix = "mcp__korvane__";

struct StageToolPolicy {
  std::string permission_mode;  // "acceptEdits" or "bypassPermissions"
  std::vector<std::string> disallowed_tools;
  bool operator==(const StageToolPolicy&) const = default;
};

// The stage's built-in tools first, then the 13 orchestration tools of the MCP
// catalogue in its order. Any tier on gives "bypassPermissions"; all off keeps
// it for "implementation" only and gives "acceptEdits" to every other stage.
StageToolPolicy stage_tool_policy(std::string_view stage, const config::PermissionTiers& tiers);

}  // namespace korvane::agent_launch
