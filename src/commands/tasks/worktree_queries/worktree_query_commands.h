// The front end's questions about a task's worktree, and sync now.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

// get_task_diff, get_task_file_lines, get_worktree_staleness, sync_worktree_now; false
// for any other name.
bool dispatch_worktree_query_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                     platform::InvokeReply& reply);

}  // namespace korvane::commands
