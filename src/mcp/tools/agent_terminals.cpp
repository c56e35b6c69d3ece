// Sessions of a task looked up for a tool handler, and the agent role of the
// session that is working on the task.
#include "mcp/tools/agent_terminals.h"

#include "agents/pty/pty_session.h"
#include "store/pty_manager/pty_manager.h"
#include "agents/pty/session_lookup.h"
#include "pipeline/stage_prompt/agent_roles.h"
#include "store/state/state.h"

namespace korvane::mcp {
namespace {

// The role of the stage the session was launched for: its launch parameters
// while it keeps them (they go once its retries are spent), else its stage tag,
// which the stage launcher sets to the same stage.
std::optional<std::string> agent_role_of_session(const pty::PtySession& session) {
  const auto& params = session.launch().spawn_params;
  const auto role = stage_prompt::agent_for_stage(params ? params->stage : session.stage());
  return role ? std::optional<std::string>(*role) : std::nullopt;
}

}  // namespace

std::shared_ptr<pty::PtySession> find_session(const pty::PtyManager& manager, std::string_view session_id) {
  auto found = manager.get_session(session_id);
  return found ? *found : nullptr;
}

Result<std::optional<CallingAgent>> find_calling_session_agent(state::AppState& state, std::string_view task_id) {
  auto manager = KORVANE_TRY(state.pty_manager.lock_or_fail("Failed to lock PTY manager: "));
  auto agents = pty::live_task_sessions(
      *manager, task_id, [](const pty::PtySession& session) { return session.stage() != pty::kRunStage; });
  if (agents.empty()) return std::optional<CallingAgent>();
  auto role = agent_role_of_session(*agents.front());
  if (!role) return std::optional<CallingAgent>();
  return std::optional<CallingAgent>(CallingAgent{std::move(*role), agents.front()->session_id()});
}

std::optional<CallingAgent> calling_session_agent(state::AppState& state, std::string_view task_id) {
  auto found = find_calling_session_agent(state, task_id);
  return found ? std::move(*found) : std::nullopt;
}

}  // namespace korvane::mcp
