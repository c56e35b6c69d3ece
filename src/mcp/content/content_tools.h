// The content tools as rows of the dispatcher's table: korvane_update_scope,
// korvane_update_stage_content, korvane_submit_review, korvane_flag_scope_change
// and korvane_set_workflow.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_content_tools(ToolTable& table);

// The rows by family, for the call above.
void add_stage_content_tools(ToolTable& table);
void add_review_submission_tool(ToolTable& table);
void add_scope_change_tool(ToolTable& table);
void add_workflow_tool(ToolTable& table);

}  // namespace korvane::mcp
