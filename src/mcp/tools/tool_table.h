// The handlers the application's dispatcher serves, by tool name.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

// Every catalogued tool's handler; a name without a row answers "Tool not implemented: {name}".
ToolTable build_tool_table();

}  // namespace korvane::mcp
