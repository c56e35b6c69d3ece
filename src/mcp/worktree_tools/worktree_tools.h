// korvane_merge_conflict_resolved and korvane_resolve_worktree_drift as rows of
// the dispatcher's table: the agent's account of a worktree repair, recorded in
// the task's history. Neither runs git.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_worktree_tools(ToolTable& table);

}  // namespace korvane::mcp
