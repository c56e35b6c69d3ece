// Reaching sessions of the terminal manager by task and by id. The caller
// holds the manager's lock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/pty/pty_session.h"
#include "store/pty_manager/pty_manager.h"

namespace korvane::pty {

// The task's live sessions that `wanted` accepts, in the manager's order.
template <typename Predicate>
std::vector<std::shared_ptr<PtySession>> live_task_sessions(const PtyManager& manager, std::string_view task_id,
                                                            Predicate wanted) {
  std::vector<std::shared_ptr<PtySession>> found;
  for (const auto& [id, session] : manager.sessions()) {
    if (session->task_id() != task_id || session->state() != SessionState::live) continue;
    if (wanted(*session)) found.push_back(session);
  }
  return found;
}

// Every live session of the task, in the manager's order.
inline std::vector<std::shared_ptr<PtySession>> live_task_sessions(const PtyManager& manager,
                                                                   std::string_view task_id) {
  return live_task_sessions(manager, task_id, [](const PtySession&) { return true; });
}

// The id of a live session of the task whose stage tag is "run"; none without one.
std::optional<std::string> find_run_session_of_task(const PtyManager& manager, std::string_view task_id);

// The id of a live agent session of the task (any stage tag but "run"), the
// first in the manager's order; none without one.
std::optional<std::string> find_agent_session_of_task(const PtyManager& manager, std::string_view task_id);

// The id of a live session of the task in exactly `stage`. Asked for the mode
// "approve_initial", only a session launched in that mode counts; for any other
// mode the session's mode is not compared.
std::optional<std::string> find_live_stage_session(const PtyManager& manager, std::string_view task_id,
                                                   std::string_view stage, std::string_view launch_mode);

// Stops the session with that id once (stop_session); an unknown id, or a
// session already stopped, is left alone. Never fails, never waits.
void kill_session_by_id(PtyManager& manager, std::string_view session_id);

}  // namespace korvane::pty
