// Both replays read the one output history a session keeps; they differ only in
// which sessions they answer for.
#include "commands/tasks/sessions/terminal_replay.h"

#include "base/base64.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/run_history.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"

namespace korvane::commands::tasks {
namespace {

Result<std::string> replay_history(state::AppState& state, std::string_view session_id, bool run_terminal) {
  // The history's own lock is taken after the manager's, as everywhere.
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  auto session = manager->get_session(session_id);
  if (!session) {
    // An agent that has ended keeps what it printed for a page opened after the end.
    auto kept = run_terminal ? nullptr : manager->ended_history(session_id);
    return kept ? base64_encode(kept->contents()) : std::string();
  }
  if (!(*session)->run_history()) return std::string();
  if (((*session)->stage() == pty::kRunStage) != run_terminal) return std::string();
  return base64_encode((*session)->run_history()->contents());
}

}  // namespace

Result<std::string> replay_run_terminal(state::AppState& state, std::string_view session_id) {
  return replay_history(state, session_id, true);
}

Result<std::string> replay_agent_terminal(state::AppState& state, std::string_view session_id) {
  return replay_history(state, session_id, false);
}

}  // namespace korvane::commands::tasks
