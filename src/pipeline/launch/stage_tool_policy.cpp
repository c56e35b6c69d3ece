// The per-stage tool lists and the permission mode of the tiers.
#include "pipeline/launch/stage_tool_policy.h"

#include "agents/mcp_config/tool_sets.h"
#include "base/messages/disallowed_tools.h"

namespace korvane::agent_launch {
namespace {

std::vector<std::string> builtin_tools_denied(std::string_view stage) {
  if (stage == "design") return {"Edit", "Bash", "NotebookEdit", "mcp__pencil"};
  if (stage == "review") return {"Edit", "Write", "NotebookEdit"};
  if (stage == "implementation" || stage == "release") return {};
  // scope, architecture and any other name: no edits, no writes, no commands.
  return messages::disallowed_tools_list({});
}

}  // namespace

StageToolPolicy stage_tool_policy(std::string_view stage, const config::PermissionTiers& tiers) {
  StageToolPolicy policy;
  policy.disallowed_tools = builtin_tools_denied(stage);
  for (const mcp::ToolRow& row : mcp::tool_rows())
    if (row.session == mcp::ToolSession::orchestrator)
      policy.disallowed_tools.push_back(std::string(kKorvaneToolPrefix) + std::string(row.name));
  const bool any_tier = tiers.tier1_read_inspections || tiers.tier2_scoped_filesystem || tiers.tier3_workflow_writes;
  policy.permission_mode = any_tier || stage == "implementation" ? "bypassPermissions" : "acceptEdits";
  return policy;
}

}  // namespace korvane::agent_launch
