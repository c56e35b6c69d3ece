// The rows of every tool of this folder.
#include "mcp/task_tools/task_tools.h"

namespace korvane::mcp {

void add_task_tools(ToolTable& table) {
  add_task_record_tools(table);
  add_stage_control_tools(table);
  add_agent_work_tools(table);
  add_decision_tools(table);
  add_worktree_sync_tool(table);
}

}  // namespace korvane::mcp
