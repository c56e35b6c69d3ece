// Session lookups by task and the stop by id.
#include "pty/session_lookup.h"

namespace korvane::pty {

std::optional<std::string> find_run_session_of_task(const PtyManager& manager,
                                                    std::string_view task_id) {
  for (const auto& [id, session] : manager.sessions()) {
    if (session->task_id() == task_id && session->stage() == kRunStage &&
        session->state() == SessionState::live)
      return id;
  }
  return std::nullopt;
}

void kill_session_by_id(PtyManager& manager, std::string_view session_id) {
  auto session = manager.get_session(session_id);
  if (session) stop_session(**session);
}

}  // namespace korvane::pty
