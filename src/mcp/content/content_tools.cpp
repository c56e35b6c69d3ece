// The content tools' rows of the dispatcher's table.
#include "mcp/content/content_tools.h"

namespace korvane::mcp {

void add_content_tools(ToolTable& table) {
  add_stage_content_tools(table);
  add_review_submission_tool(table);
  add_scope_change_tool(table);
  add_workflow_tool(table);
}

}  // namespace korvane::mcp
