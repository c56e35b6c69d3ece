// The body of the front end's `create_task`: a task folder from a title and options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::creation {

// The command's arguments (camelCase keys taskType, sourceSystem, … in the call).
struct CreateTaskRequest {
  std::string title;  // unchanged: neither trimmed nor refused when empty
  std::optional<std::string> task_type;
  std::optional<std::string> priority;
  std::optional<std::string> source;
  std::optional<std::string> source_system;
  std::optional<std::string> source_id;
  std::optional<std::string> source_url;
  std::optional<std::string> initial_context;
  std::optional<std::vector<std::string>> images;
  std::optional<std::string> base_branch_override;
};

// Starts the project-knowledge refresh, checks the override against the repository's
// branches, writes the task (creator: the builder's handle), asks for the "create"
// artifact commit, records "task.created" and the task attempt, and answers the task as
// load_task reads it.
Result<records::TaskDetail> create_task(const platform::AppHandlePtr& app, state::AppState& state,
                                        const CreateTaskRequest& request);

}  // namespace korvane::creation
