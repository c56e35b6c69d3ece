// korvane_request_review as a row of the dispatcher's table. It answers before
// the repair hand-off stops the task's agents, the caller among them.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_request_review_tool(ToolTable& table);

}  // namespace korvane::mcp
