// The terminal sessions a tool handler asks about: a session by id, and the
// agent working on a task (to tell an agent's change from the builder's).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::pty {
class PtyManager;
class PtySession;
}  // namespace korvane::pty
namespace korvane::state {
class AppState;
}

namespace korvane::mcp {

// The registered session with that id, or null. The caller holds the manager's lock.
std::shared_ptr<pty::PtySession> find_session(const pty::PtyManager& manager, std::string_view session_id);

struct CallingAgent {
  std::string role;        // the agent's role for its stage
  std::string session_id;  // its terminal session
};

// The first live session of the task that is not its run terminal, when its
// stage (the one it was launched for) has an agent role; nothing otherwise.
// "Failed to lock PTY manager: {e}" when the manager's lock is poisoned. The
// lock is held only for the scan.
Result<std::optional<CallingAgent>> find_calling_session_agent(state::AppState& state, std::string_view task_id);

// The same, with a poisoned lock read as no agent.
std::optional<CallingAgent> calling_session_agent(state::AppState& state, std::string_view task_id);

}  // namespace korvane::mcp
