// The task completion gate: refuses a task that is not ready, marks it
// completed with its size estimate and writes state.json.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/error_prefixes.h"
#include "base/result.h"
#include "records/task_state/state_json.h"
#include "store/task_store/state_edit.h"

namespace korvane::stage_pipeline {

// "Task is already completed", "Cannot complete task: task is in '{stage}'
// stage, expected 'release'", "ERR_RELEASE_BLOCKED: …" when the newest merge
// attempt failed or only opened a pull request; else completes the task and
// writes it with the edit's other changes. The gate judges the state as it is
// on disk at that moment with the edit's changes on top.
Result<void> mark_task_completed(const std::filesystem::path& task_folder, task_store::StateEdit& edit);

// The gate and the change in memory alone, without the write.
Result<void> complete_in_memory(records::StateJson& state);

struct TaskSize {
  std::string_view bucket;  // "XS" … "XL"
  std::uint32_t points;
};

// The size of a task about to be completed: `events_before` events before
// its completion event.
TaskSize task_size(const records::StateJson& state, std::size_t events_before);

}  // namespace korvane::stage_pipeline
