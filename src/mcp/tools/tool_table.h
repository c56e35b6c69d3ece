// The handlers the application's dispatcher serves, by tool name.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

// Every tool whose handler is built; a catalogued tool without a row answers
// "Tool not available yet: {name}".
ToolTable build_tool_table();

}  // namespace korvane::mcp
