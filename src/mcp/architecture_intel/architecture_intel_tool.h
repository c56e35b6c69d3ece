// korvane_update_architecture_intel as a row of the dispatcher's table.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_architecture_intel_tool(ToolTable& table);

}  // namespace korvane::mcp
