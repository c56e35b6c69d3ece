// Session lookups by task and the stop by id.
#include "pty/session_lookup.h"

namespace korvane::pty {

// Finds a task's live run session and stops sessions by id. With several live runs, the first one
// live_task_sessions lists is taken. A stop does not itself remove the session from the manager.
std::optional<std::string> find_run_session_of_task(const PtyManager& manager,
                                                    std::string_view task_id) {
  auto runs = live_task_sessions(manager, task_id,
                                 [](const PtySession& session) { return session.stage() == kRunStage; });
  if (runs.empty()) return std::nullopt;
  return runs.front()->session_id();
}

void kill_session_by_id(PtyManager& manager, std::string_view session_id) {
  auto session = manager.get_session(session_id);
  if (session) stop_session(**session);
}

}  // namespace korvane::pty
