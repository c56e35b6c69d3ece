// The dispatcher the application's MCP server runs with: every tool module's
// handlers in one table and the catalogue's listing for each caller.
#pragma once

#include <memory>

#include "mcp/rpc/dispatcher.h"
#include "mcp/tools/tool_handler.h"
#include "platform/shell.h"

namespace korvane::mcp {

// Every tool module's handlers, by tool name.
ToolTable app_tool_table();

std::shared_ptr<McpDispatcher> app_mcp_dispatcher(const platform::AppHandlePtr& app);

}  // namespace korvane::mcp
