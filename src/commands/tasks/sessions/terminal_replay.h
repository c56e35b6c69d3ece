// The kept output of live terminal sessions, for a front end that shows a pane
// again after a reload or in a second window: the run terminal's and an agent's.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

// The run terminal's kept output (its last 262,144 bytes) in standard base64;
// "" for an unknown id and for every agent session.
// "Failed to lock PTY manager: {e}".
Result<std::string> replay_run_terminal(state::AppState& state, std::string_view session_id);

// The same for an agent session (a stage, chat or build agent): its last
// 262,144 bytes of output in standard base64, from memory while this process
// knows the session, else from the file a stage agent left (a session of an
// earlier start of the app); "" for an unknown id and for a run terminal, whose
// pane asks replay_run_terminal.
Result<std::string> replay_agent_terminal(state::AppState& state, std::string_view session_id);

}  // namespace korvane::commands::tasks
