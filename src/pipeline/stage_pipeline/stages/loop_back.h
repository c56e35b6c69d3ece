// Sending a task in review or release back to implementation: the rules that
// allow it, the record it leaves in state.json and task.md.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/task_state/loop_back.h"
#include "records/task_state/state_json.h"

namespace korvane::stages {

inline constexpr std::string_view kImplementationStage = "implementation";

// In memory only: appends the LoopBackEntry and the "stage_looped_back" event,
// removes the approvals of implementation, review and release, puts the task on
// implementation with that stage not_started, and sets `updatedAt`.
void record_loop_back(records::StateJson& state, const records::LoopBackActor& actor, std::string_view reason,
                      const std::optional<std::string>& detail);

// Whether a loop-back of this state may go on: true to go on, false when the
// newest merge failure of a task in release was looped back already (nothing to
// do). Errors: "Cannot loop back a cancelled task", "Task is already on the
// implementation stage — loop-back is a no-op", "loop_back_to_implementation can
// only be called from the review or release stage (task is in '{stage}')".
Result<bool> loop_back_allowed(const records::StateJson& state);

// The whole loop-back of the task in `task_folder`. The rules are checked and the
// record made on state.json as it is on disk, read again under the task's state
// lock; `state` then holds the state as written (on the no-op, as read). Changes
// the caller made to `state` without writing them are not carried over. A
// completed or awaiting_merge task becomes active (`completedAt` removed). Then
// task.md's stage becomes "implementation" when the file exists; its errors
// ("Failed to read task.md: {e}", the parser's, "task.md missing closing ---
// delimiter", "Failed to write task.md: {e}") leave state.json looped back.
Result<void> perform_loop_back(const std::filesystem::path& task_folder, records::StateJson& state,
                               const records::LoopBackActor& actor, std::string_view reason,
                               const std::optional<std::string>& detail);

}  // namespace korvane::stages
