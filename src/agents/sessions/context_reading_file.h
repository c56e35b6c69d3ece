// The context-gauge file an agent's status-line helper keeps in the context
// folder, removed when the agent's session ends.
#pragma once

#include <filesystem>
#include <string_view>

namespace korvane::agent_sessions {

// Deletes <folder>/<uuid>.json, the folder being the context folder start-up
// resolved; no file and every other failure are ignored. An id that breaks the
// status-line helper's rule (1 to 128 letters, digits, "_" or "-") names no
// file of the folder and deletes nothing.
void remove_context_reading_file(const std::filesystem::path& folder, std::string_view claude_session_uuid);

}  // namespace korvane::agent_sessions
