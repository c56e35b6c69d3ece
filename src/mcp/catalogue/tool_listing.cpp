// The agent filter of tools/list. It only hides tools; what an agent may call is
// the tool-call dispatcher's decision.
#include "mcp/catalogue/tool_listing.h"

#include <map>
#include <mutex>

#include "mcp/catalogue/tool_catalogue.h"
#include "mcp/rpc/tools_list_text.h"
#include "agents/mcp_config/tool_sets.h"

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

std::shared_ptr<const std::string> kept_tools_list_text(const Caller& caller) {
  // The key is bounded by the catalogue, whatever stage text a client sends:
  // "*" for the whole catalogue, else the agent's context tool ("" for none).
  std::string key = "*";
  if (caller.is_agent) {
    std::optional<std::string_view> stage;
    if (caller.stage) stage = *caller.stage;
    key = std::string(context_tool_for_stage(stage).value_or(""));
  }
  // Process-wide on purpose: the text is made from the built-in catalogue alone,
  // the same for every state and project, and the keys are bounded by it.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const std::string>, std::less<>> kept;
  std::lock_guard lock(mutex);
  auto& text = kept[key];
  if (!text) text = std::make_shared<const std::string>(tools_list_result_text(list_tools_for(caller)));
  return text;
}

}  // namespace korvane::mcp
