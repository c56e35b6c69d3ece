// A read-modify-write of state.json that may decide, after reading, to leave
// the file alone (not even updatedAt moves).
#pragma once

#include <filesystem>
#include <functional>

#include "base/result.h"
#include "records/task_state/state_json.h"

namespace korvane::stage_pipeline {

// Runs `change` under the task's state lock; it answers false to write nothing.
// Answers whether the state was written.
Result<bool> update_state_if(const std::filesystem::path& task_folder,
                             const std::function<Result<bool>(records::StateJson&)>& change);

}  // namespace korvane::stage_pipeline
