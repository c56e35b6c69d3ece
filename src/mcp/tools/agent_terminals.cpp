// Terminal sessions do not carry their launch parameters yet (the stage agent
// spawn that records them and maps a stage to its agent role comes later), so
// agent_role_of_session names no role and calling_session_agent answers
// nothing; the scan itself is in place for when they do.
#include "mcp/tools/agent_terminals.h"

#include "pty/pty_manager.h"
#include "pty/session_lookup.h"
#include "state/state.h"

namespace korvane::mcp {
namespace {

// The agent role of the session's launch parameters; none while sessions carry none.
std::optional<std::string> agent_role_of_session(const pty::PtySession&) { return std::nullopt; }

}  // namespace

std::shared_ptr<pty::PtySession> find_session(const pty::PtyManager& manager, std::string_view session_id) {
  auto found = manager.get_session(session_id);
  return found ? *found : nullptr;
}

std::optional<CallingAgent> calling_session_agent(state::AppState& state, std::string_view task_id) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return std::nullopt;
  auto agents = pty::live_task_sessions(*manager, task_id,
                                        [](const pty::PtySession& session) { return session.stage() != pty::kRunStage; });
  if (agents.empty()) return std::nullopt;
  auto role = agent_role_of_session(*agents.front());
  if (!role) return std::nullopt;
  return CallingAgent{std::move(*role), agents.front()->session_id()};
}

}  // namespace korvane::mcp
