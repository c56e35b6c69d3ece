// The agents' memory tool, korvane_remember, as a row of the dispatcher's table.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_memory_tool(ToolTable& table);

}  // namespace korvane::mcp
