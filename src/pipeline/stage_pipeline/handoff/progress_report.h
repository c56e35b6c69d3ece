// A stage agent's report of where it is: its phase, percentage and line of
// text, logged in state.json and queued for a commit. Neither number is
// checked: they are the agent's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::stage_pipeline {

struct ProgressReport {
  std::int64_t phase = 0;
  std::int64_t percentage = 0;
  std::string description;
};

// Appends a "progress_report" event under the task's lock (updated_at moves
// with it), then asks for the task's artifact commit; a failed write asks for none.
Result<void> record_progress_report(state::AppState& state, const std::filesystem::path& task_folder,
                                    std::string_view task_id, const ProgressReport& report);

}  // namespace korvane::stage_pipeline
