// The body of abort_stage: stops one agent or run-terminal session by id.
#pragma once

#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

// Breadcrumb "abort_stage: <id>" (category "pty"), then kill_session_by_id
// under the manager's lock ("Failed to lock PTY manager: {e}"). An unknown id,
// or a session already being stopped, succeeds.
Result<void> abort_stage(state::AppState& state, std::string_view session_id);

}  // namespace korvane::commands::tasks
