// Liveness lookups and reaping under the terminal manager's lock.
#include "agents/monitors/session_watch.h"

#include <memory>

#include "base/logging/log.h"
#include "agents/pty/pty_session.h"

namespace korvane::agent_monitors {
namespace {

constexpr std::string_view kSessionWatchTarget = "korvane_lib::agent_monitors";

}  // namespace

SessionLiveness session_liveness(state::AppState& state, std::string_view session_id) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return SessionLiveness::unknown;
  auto session = manager->get_session(session_id);
  if (!session || (*session)->state() != pty::SessionState::live) return SessionLiveness::gone;
  return SessionLiveness::live;
}

bool reap_session(state::AppState& state, std::string_view session_id, std::string_view label) {
  std::shared_ptr<pty::PtySession> session;
  {
    auto manager = state.pty_manager.lock();
    if (manager.poisoned()) {
      logging::log_warn(kSessionWatchTarget, "Warning: failed to reap " + std::string(label) + " session " +
                                                 std::string(session_id) + ": PTY manager lock poisoned");
      return false;
    }
    session = manager->remove_session(session_id);
  }
  // Stopped outside the lock: the stop signals the tree and returns at once.
  if (session) pty::stop_session(*session);
  return session != nullptr;
}

}  // namespace korvane::agent_monitors
