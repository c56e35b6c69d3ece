// A dispatcher that keeps nothing: the listing text written anew for each request,
// and no tool call answered at once.
#include "mcp/rpc/dispatcher.h"

#include "mcp/rpc/tools_list_text.h"

namespace korvane::mcp {

std::shared_ptr<const std::string> McpDispatcher::tools_list_text(const Caller& caller) {
  return std::make_shared<const std::string>(tools_list_result_text(list_tools(caller)));
}

std::optional<ToolOutcome> McpDispatcher::call_tool_at_once(const ToolCall&) { return std::nullopt; }

}  // namespace korvane::mcp
