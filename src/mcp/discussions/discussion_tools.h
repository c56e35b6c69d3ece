// korvane_list_discussions, korvane_resolve_discussion and
// korvane_submit_scope_questions as rows of the dispatcher's table: an agent
// lists the builder's open notes, marks those it acted on, and raises open
// questions during the scope's intent check.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_discussion_tools(ToolTable& table);

}  // namespace korvane::mcp
