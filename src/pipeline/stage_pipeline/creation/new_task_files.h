// Writing a new task's folder: the id, the folder (never an existing one), attachments,
// task.md, state.json and the project README.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::creation {

struct NewTaskInput {
  std::string title;
  std::string type;
  std::string priority;
  std::string source;
  std::optional<std::string> source_system;
  std::optional<std::string> source_id;
  std::optional<std::string> source_url;
  std::optional<std::string> initial_context;
  std::vector<std::string> images;  // base64 data URLs; empty texts skipped
  std::optional<std::string> follows_from;
  std::optional<std::string> creator_handle;
  std::optional<std::string> base_branch_override;  // stored trimmed; blank means none
};

struct NewTaskFolder {
  std::string id;
  std::filesystem::path folder;
};

// Creates the task store's missing parents and then `<tasks_dir>/<new_task_id(slug)>`
// itself exclusively; a folder that already exists (two tasks of one slug in the same
// moment) gets a fresh id instead of being shared. "Failed to create task directory: {e}".
// `make_id` (stage_pipeline::new_task_id by default) is asked again for each retry.
Result<NewTaskFolder> create_new_task_folder(const std::filesystem::path& tasks_dir, std::string_view slug,
                                             const std::function<std::string(std::string_view slug)>& make_id = {});

// The shared writer of create_task, the follow-up and the backlog promotion: folder,
// attachments, task.md ("Failed to write task.md: {e}"), state.json (followsFrom, the
// override and the owner stamp set; write_state_json's text on failure), then the task's
// row in the README of the project folder (the parent of `tasks_dir`, update_readme_row),
// whose outcome is ignored. Front-matter
// values are checked (new_task_md) before anything is created; nothing written before a
// later failure is removed.
Result<NewTaskFolder> write_new_task_files(state::AppState& app_state, const std::filesystem::path& tasks_dir,
                                           const NewTaskInput& input);

}  // namespace korvane::creation
