// The agent filter of tools/list. It only hides tools; what an agent may call is
// the tool-call dispatcher's decision.
#include "mcp/catalogue/tool_listing.h"

#include "mcp/catalogue/tool_catalogue.h"
#include "mcp/tools/tool_sets.h"

namespace korvane::mcp {

std::vector<McpToolDefinition> filter_agent_tools(std::vector<McpToolDefinition> catalogue,
                                                  std::optional<std::string_view> allowed_context_tool) {
  std::erase_if(catalogue, [&](const McpToolDefinition& tool) {
    if (!is_agent_tool(tool.name)) return true;
    return is_context_tool(tool.name) && tool.name != allowed_context_tool;
  });
  return catalogue;
}

std::vector<McpToolDefinition> list_tools_for(const Caller& caller) {
  if (!caller.is_agent) return build_tool_catalogue();
  std::optional<std::string_view> stage;
  if (caller.stage) stage = *caller.stage;
  return filter_agent_tools(build_tool_catalogue(), context_tool_for_stage(stage));
}

}  // namespace korvane::mcp
