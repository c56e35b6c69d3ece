// The agents' tools on tasks and stages, as rows of the dispatcher's table.
// Every row is an ordinary handler; the dispatcher holds the task's lock for
// the write tools among them.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

// korvane_list_tasks, korvane_read_task, korvane_create_task,
// korvane_cancel_task, korvane_delete_task, korvane_link_issue, korvane_unlink_issue.
void add_task_record_tools(ToolTable& table);

// korvane_approve, korvane_start_stage, korvane_advance_stage, korvane_complete_task.
void add_stage_control_tools(ToolTable& table);

// korvane_work_resumed, korvane_read_agent_log.
void add_agent_work_tools(ToolTable& table);

// korvane_link_issue, korvane_unlink_issue (added with the task record tools).
void add_issue_link_tools(ToolTable& table);

// korvane_log_decision, korvane_add_discussion.
void add_decision_tools(ToolTable& table);

// korvane_sync_worktree.
void add_worktree_sync_tool(ToolTable& table);

// All of the above.
void add_task_tools(ToolTable& table);

}  // namespace korvane::mcp
