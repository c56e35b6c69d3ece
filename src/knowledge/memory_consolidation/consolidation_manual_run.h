// The builder's own consolidation run: of a named completed task (again, even
// when it was consolidated before), or of the first completed task the store
// lists that has not been consolidated yet. Nothing here is kept as a failure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::memory_consolidation {

// The task a run without a task id takes: "No tasks to consolidate" when none
// qualifies; "Failed to read tasks directory: {}" when the store cannot be listed.
Result<std::string> first_unconsolidated_task(const std::filesystem::path& root);

// A named task must be completed: the id check's error, "Task directory not
// found: {}", the state file's error, "Task {} is not completed (status: {})".
Result<void> check_completed_task(const std::filesystem::path& root, const std::string& task_id);

// The start's message, or any of the errors above and the start's.
Result<std::string> run_consolidation(const platform::AppHandlePtr& app, state::AppState& state,
                                      const std::optional<std::string>& task_id);

}  // namespace korvane::memory_consolidation
