// The dispatcher until the tool catalogue and handlers are plugged in: no
// tools, no resources, and every call answered as an unknown tool.
#pragma once

#include "mcp/rpc/dispatcher.h"

namespace korvane::mcp {

class EmptyDispatcher : public McpDispatcher {
 public:
  std::vector<McpToolDefinition> list_tools(const Caller& caller) override;
  void call_tool(ToolCall call, AsyncRuntime& runtime, ToolDone done) override;
  std::vector<McpResource> list_resources() override;
  Result<McpContent> read_resource(std::string_view uri, const Caller& caller) override;
};

// "Tool not implemented: <name>", the answer for a name no handler serves.
std::string tool_not_implemented(std::string_view name);

}  // namespace korvane::mcp
