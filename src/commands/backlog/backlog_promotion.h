// Promoting a backlog item to a task of the task store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pipeline/backlog/backlog_item.h"
#include "base/result.h"
#include "platform/shell.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands {

// The new task's story brief: the item's id, its epic, module and labels, and
// its raw text quoted line by line.
std::string promoted_backlog_description(const backlog::BacklogItem& item);

// Creates the task (priority "normal", source "backlog") and records its id in
// the item, both under the item file's lock so a second promotion is refused
// ("Backlog item already promoted to task {id}") and never makes a second task.
// A failed item write after the task was made fails with "Failed to write
// backlog item after promotion: {e}"; the task stays.
Result<records::TaskDetail> promote_backlog_item(const platform::AppHandlePtr& app, state::AppState& state,
                                                 std::string_view item_id,
                                                 const std::optional<std::string>& base_branch_override);

}  // namespace korvane::commands
