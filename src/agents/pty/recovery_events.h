// The records a session's replacement leaves in its task's state.json
// ("phantom_resume_recovered", "agent_retry"), appended under the per-task lock
// so no other writer of the task's state loses a change to them or they to it.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::pty {

// Appends {"type": type, "timestamp": now, fields...} to the task's events.
// An owner that names no task folder, or a state that cannot be read, is left
// alone without an error (chat and build agents have no task state); the
// error is that of the write.
Result<void> record_recovery_event(state::AppState& state, std::string_view task_id, std::string_view type,
                                   nlohmann::json fields);

}  // namespace korvane::pty
