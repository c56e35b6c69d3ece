// A backlog item standing for a task that was sent back to the backlog.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::backlog {

// The id of the backlog item that stands for the task again: its source item
// reopened for promotion when it still exists, else a new item made from the
// task's title and body. Errors: those of current_repo_path, "Failed to read
// task.md: {e}", the front-matter parser's, the item store's, "Failed to create
// backlog directory: {e}", "Backlog item title cannot be empty", "Failed to
// write synthesized backlog item: {e}". Emits, commits and tracks nothing.
Result<std::string> synthesize_backlog_item_from_task(state::AppState& state, const std::filesystem::path& task_folder,
                                                      std::string_view task_id);

}  // namespace korvane::backlog
