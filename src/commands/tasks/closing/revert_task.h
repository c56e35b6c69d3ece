// Sending a task back to the backlog: it is cancelled and a backlog item
// stands for the work again.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

// Front-end command. Only active or paused tasks. Steps after the status and
// front-matter change (worktree, backlog item, events, commits) only warn.
Result<void> revert_task_to_backlog(const platform::AppHandlePtr& app, state::AppState& state, std::string_view id,
                                    bool delete_branch);

}  // namespace korvane::commands::tasks
