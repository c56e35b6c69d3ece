// The refusal of a command that would move a task that has left the pipeline:
// a cancelled, completed or archived task stays as it was until it is re-opened.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "records/task_state/state_json.h"

namespace korvane::state {
class AppState;
}

namespace korvane::task_store {

// Whether `status` is one a task only leaves by being re-opened.
bool is_closed_status(std::string_view status);

// "ERR_TASK_CLOSED:Task {id} is {status}, so it cannot be changed. Re-open it
// to work on it again." for a closed task; nothing otherwise.
Result<void> refuse_closed_task(const records::StateJson& state, std::string_view task_id);

// task_folder_to_change, then the refusal above on the state as it is on disk:
// the first step of every command that moves a task (approvals, change
// requests, stage starts and resumes, hand-offs, releases), so a stale button
// on an open page can never bring a closed task back to life. A state file it
// cannot read is left for the command's own read to report.
Result<std::filesystem::path> task_folder_to_move(state::AppState& state, std::string_view task_id);

}  // namespace korvane::task_store
