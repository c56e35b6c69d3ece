// Listing the sessions and recording an agent's ledger row.
#include "agents/pty/session_listing.h"

#include "agents/pty/pty_session.h"
#include "agents/session_ledger/session_ledger.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"

namespace korvane::pty {

records::PtySessionInfo session_info(const PtySession& session) {
  return {session.session_id(),
          session.task_id(),
          session.state() == SessionState::live ? "running" : "failed",
          session.stage(),
          session.launch().run_command,
          session.launch().claude_session_uuid};
}

Result<std::vector<records::PtySessionInfo>> list_pty_sessions(state::AppState& state) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  std::vector<records::PtySessionInfo> listed;
  for (const auto& [id, session] : manager->sessions()) listed.push_back(session_info(*session));
  return listed;
}

Result<void> record_session_in_ledger(state::AppState& state, const records::SessionLedgerRow& row,
                                      const std::filesystem::path& repo_root) {
  auto held = KORVANE_TRY(state.session_ledger_mutex.lock_or_fail("session_ledger_mutex poisoned: "));
  return session_ledger::append_ledger_row(repo_root, row);
}

}  // namespace korvane::pty
