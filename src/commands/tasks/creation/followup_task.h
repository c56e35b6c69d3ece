// The body of `create_followup_task`: a task that follows up a completed one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error_prefixes.h"
#include "base/result.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::creation {

struct FollowupTaskRequest {
  std::string parent_task_id;
  std::string title;
  std::optional<std::string> initial_context;
  std::optional<std::string> priority;
};

// The child inherits the parent's type, records the parent in follows_from/followsFrom,
// and the parent's log gets "followup_created" (a failed parent write only warns).
// Parent faults: the prefix and refuse_linked_task's text for a parent reached through a
// symbolic link, "parent {id} not found", "failed to read parent state:
// {e}", "parent must be completed (was {status})", "failed to read parent task.md: {e}",
// "failed to parse parent task.md: {e}".
Result<records::TaskDetail> create_followup_task(state::AppState& state, const FollowupTaskRequest& request);

}  // namespace korvane::creation
