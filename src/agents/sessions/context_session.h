// Which owner an agent conversation belongs to, as the context gauge needs it
// to attribute the status-line helper's readings of that conversation.
#pragma once

#include <string>
#include <string_view>

namespace korvane::state {
class AppState;
}

namespace korvane::agent_sessions {

// The key a working folder is known by: its real path when it resolves (the
// agent CLI may report the resolved path of a folder registered through a
// link), otherwise the text as given.
std::string normalize_context_cwd(std::string_view cwd);

// Records the owner and stage of the conversation under its id and, when `cwd`
// is not empty, under the folder's key; a later registration of the same id or
// folder replaces the earlier one. The owner's other conversations, and their
// readings, are let go: the gauge keeps one conversation per owner, the one its
// page shows. The maps are never locked together.
// Emits nothing and never fails (a poisoned map loses the record).
void register_context_session(state::AppState& state, std::string_view claude_session_uuid, std::string_view owner_kind,
                              std::string_view owner_id, std::string_view stage, std::string_view cwd);

}  // namespace korvane::agent_sessions
