// Answers that hold without any catalogue.
#include "mcp/rpc/empty_dispatcher.h"

namespace korvane::mcp {

// Offers nothing and refuses everything: both listings are empty, and each call or read fails with
// a text naming what was asked for.
std::string tool_not_implemented(std::string_view name) { return "Tool not implemented: " + std::string(name); }

std::vector<McpToolDefinition> EmptyDispatcher::list_tools(const Caller&) { return {}; }

void EmptyDispatcher::call_tool(ToolCall call, AsyncRuntime&, ToolDone done) {
  // Answers on the calling thread, before call_tool returns.
  done(fail(tool_not_implemented(call.name)));
}

std::vector<McpResource> EmptyDispatcher::list_resources() { return {}; }

Result<McpContent> EmptyDispatcher::read_resource(std::string_view uri, const Caller&) {
  return fail("Unknown resource URI: " + std::string(uri));
}

}  // namespace korvane::mcp
