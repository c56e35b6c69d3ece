// korvane_loop_back_to_implementation as a row of the dispatcher's table. It
// answers before it stops the task's agents, the caller among them, so the
// caller's answer is on its way before its terminal is stopped.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_loop_back_tool(ToolTable& table);

}  // namespace korvane::mcp
