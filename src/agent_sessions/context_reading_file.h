// The context-gauge file an agent's status-line helper keeps in the context
// folder, removed when the agent's session ends.
#pragma once

#include <string_view>

namespace korvane::agent_sessions {

// Deletes <context folder>/<uuid>.json; no context folder, no file and every
// other failure are ignored. A uuid that could leave the folder is ignored too.
void remove_context_reading_file(std::string_view claude_session_uuid);

}  // namespace korvane::agent_sessions
