// Stopping and tearing down a task's sessions for the application state.
#include "agents/pty/task_session_stopping.h"

#include <utility>

#include "agents/pty/pty_session.h"
#include "agents/pty/session_lookup.h"

namespace korvane::pty {
namespace {

// Looks up a task's live sessions and either stops them, without removing them from the manager
// here, or takes them out for the caller to tear down. The class has no fields, so one shared
// instance serves every caller.
class SessionStopping final : public TaskSessionStopping {
 public:
  // Stops every live session found but returns only the first one's id; an empty optional means
  // none was live.
  std::optional<std::string> stop_live(PtyManager& manager, std::string_view task_id) const override {
    auto sessions = live_task_sessions(manager, task_id);
    for (const auto& session : sessions) stop_session(*session);
    if (sessions.empty()) return std::optional<std::string>();
    return std::optional<std::string>(sessions.front()->session_id());
  }

  std::vector<std::string> stop_live_except(PtyManager& manager, std::string_view task_id,
                                            std::string_view stage) const override {
    // The run terminal is spared along with `stage`: given "chat", a live "build" session is
    // stopped while "chat" and "run" sessions go on.
    auto sessions = live_task_sessions(manager, task_id, [stage](const PtySession& session) {
      return session.stage() != stage && session.stage() != kRunStage;
    });
    std::vector<std::string> ids;
    for (const auto& session : sessions) {
      stop_session(*session);
      ids.push_back(session->session_id());
    }
    return ids;
  }

  // Removal ends the manager's hold, so the returned pointers are what keeps these sessions
  // available for a later teardown.
  std::vector<std::shared_ptr<PtySession>> take_live(PtyManager& manager, std::string_view task_id) const override {
    auto removed = live_task_sessions(manager, task_id);
    for (const auto& session : removed) (void)manager.remove_session(session->session_id());
    return removed;
  }

  void teardown(std::shared_ptr<PtySession> session, std::chrono::seconds limit) const override {
    (void)teardown_session_for_destroy(session, limit);
    session.reset();
  }
};

}  // namespace

const TaskSessionStopping& task_session_stopping() {
  static const SessionStopping stopping;
  return stopping;
}

}  // namespace korvane::pty
