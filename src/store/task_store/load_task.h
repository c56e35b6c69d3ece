// Loading one task: task.md and state.json joined into a TaskDetail with the
// statuses derived from its events, and the read_task command body.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::task_store {

// task.md's text, never read through a symbolic link on the way to it (see
// linked_task_path): "Task not found: {path} is a symbolic link", "Task not
// found: task.md missing in {folder}", "Failed to read task.md: {e}".
Result<std::string> read_task_md(const std::filesystem::path& task_folder);

// The task mode of task.md's front matter; "manual" when absent, unreadable or linked.
std::string read_task_frontmatter(const std::filesystem::path& task_folder);

// "Task not found: task.md missing in {folder}", "Task not found: {path} is a
// symbolic link" (see linked_task_path), "Failed to read task.md: {e}", and the
// texts of the front-matter parser and read_state_json.
Result<records::TaskDetail> load_task(const std::filesystem::path& task_folder);

// load_task with the installation's device id given (none: unknown).
Result<records::TaskDetail> load_task_as(const std::filesystem::path& task_folder,
                                         std::optional<std::string_view> local_device_id);

// "Task not found: directory missing for {id}" when the folder is not there,
// "Task not found: {path} is a symbolic link" for a link on the way to it.
Result<records::TaskDetail> read_task(state::AppState& state, std::string_view task_id);

// "unowned", "mine" or "foreign" for a stored owner and this installation's id.
records::TaskOwnership task_ownership(const std::optional<std::string>& owner_device_id,
                                      std::optional<std::string_view> local_device_id);

}  // namespace korvane::task_store
