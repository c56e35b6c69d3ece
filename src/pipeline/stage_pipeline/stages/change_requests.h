// Recording the builder's (or an agent's) change request for the current stage.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "records/task_state/state_json.h"

namespace korvane::stages {

// Under the task's state lock, on state.json as it is on disk: the event
// "changes_requested" with the feedback exactly as given, the current stage's
// status changes_requested (its entry created when missing) and `updatedAt`.
// `state` then holds the state as written. Errors are read_state_json's and
// write_state_json's.
Result<void> record_changes_requested(const std::filesystem::path& task_folder, records::StateJson& state,
                                      std::string_view feedback);

}  // namespace korvane::stages
