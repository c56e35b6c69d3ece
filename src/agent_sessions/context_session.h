// Which owner an agent conversation belongs to, as the context gauge needs it
// to attribute the status-line helper's readings of that conversation.
#pragma once

#include <string_view>

namespace korvane::state {
class AppState;
}

namespace korvane::agent_sessions {

// Records the owner, stage and working folder of the conversation in the
// application state, under the conversation id and under the folder; a later
// registration of the same id or folder replaces the earlier one. Never fails
// towards the caller (a poisoned lock loses the record).
void register_context_session(state::AppState& state, std::string_view claude_session_uuid,
                              std::string_view owner_kind, std::string_view owner_id, std::string_view stage,
                              std::string_view cwd);

}  // namespace korvane::agent_sessions
