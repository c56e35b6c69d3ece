// The chat and build agents' tools as rows of the dispatcher's table: naming a
// chat or a build, reporting a build's status and recording a chat insight.
// None is bound to a task; each writes one record under that record's lock.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

// korvane_set_chat_title, korvane_set_build_title, korvane_set_build_status.
void add_session_title_tools(ToolTable& table);

// korvane_record_insight.
void add_record_insight_tool(ToolTable& table);

// All of the above.
void add_chat_tools(ToolTable& table);

}  // namespace korvane::mcp
