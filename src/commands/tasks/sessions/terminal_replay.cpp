// Both replays read the one output history a session keeps; they differ only in
// which sessions they answer for. An agent's history outlives the process on disk,
// and is answered as the agent's last screen, not as the screen it left at its end.
#include "commands/tasks/sessions/terminal_replay.h"

#include "base/base64.h"
#include "agents/pty/full_screen_replay.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/run_history.h"
#include "agents/pty/run_history_file.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"

namespace korvane::commands::tasks {
namespace {

// What a session printed, and whether its agent still runs (its live output follows the replay).
struct KeptOutput {
  std::string bytes;
  bool live = false;
};

Result<KeptOutput> kept_output(state::AppState& state, std::string_view session_id, bool run_terminal) {
  {
    // The history's own lock is taken after the manager's, as everywhere.
    auto manager = state.pty_manager.lock();
    if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
    auto session = manager->get_session(session_id);
    if (session) {
      if (!(*session)->run_history()) return KeptOutput{};
      if (((*session)->stage() == pty::kRunStage) != run_terminal) return KeptOutput{};
      return KeptOutput{(*session)->run_history()->contents(), (*session)->state() == pty::SessionState::live};
    }
    if (run_terminal) return KeptOutput{};
    // An agent that has ended keeps what it printed for a page opened after the end.
    if (auto kept = manager->ended_history(session_id)) return KeptOutput{kept->contents()};
  }
  // A session this process never ran: an agent of an earlier start of the app left its file.
  auto root = state.current_repo_path();
  if (!root) return KeptOutput{};
  return KeptOutput{pty::read_kept_history(*root, session_id)};
}

Result<std::string> replay_history(state::AppState& state, std::string_view session_id, bool run_terminal) {
  auto kept = KORVANE_TRY(kept_output(state, session_id, run_terminal));
  // A shell the builder runs keeps its screens as they were, and so does a live agent, whose
  // next output continues from the screen it is on; an ended agent's stays on its last screen.
  if (run_terminal || kept.live) return base64_encode(kept.bytes);
  return base64_encode(pty::without_full_screen_exits(kept.bytes));
}

}  // namespace

Result<std::string> replay_run_terminal(state::AppState& state, std::string_view session_id) {
  return replay_history(state, session_id, true);
}

Result<std::string> replay_agent_terminal(state::AppState& state, std::string_view session_id) {
  return replay_history(state, session_id, false);
}

}  // namespace korvane::commands::tasks
