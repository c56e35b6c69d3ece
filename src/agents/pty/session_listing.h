// The front end's view of the terminal sessions: one summary per session the
// manager holds, and the session-ledger row recorded for a freshly spawned agent.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.h"
#include "records/session_ledger/session_ledger_row.h"
#include "records/terminal_events/terminal_events.h"

namespace korvane::state {
class AppState;
}

namespace korvane::pty {

class PtySession;

// "running" for a live session, "failed" for a stopped one.
records::PtySessionInfo session_info(const PtySession& session);

// Every session in the manager's order, stopped ones whose process has not yet
// ended included. Error: "Failed to lock PTY manager: <e>".
Result<std::vector<records::PtySessionInfo>> list_pty_sessions(state::AppState& state);

// Appends the row under `session_ledger_mutex` (never with the manager's lock);
// "session_ledger_mutex poisoned: <e>" writes nothing.
Result<void> record_session_in_ledger(state::AppState& state, const records::SessionLedgerRow& row,
                                      const std::filesystem::path& repo_root);

}  // namespace korvane::pty
