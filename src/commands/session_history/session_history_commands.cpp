// Reads of the open project's session ledger; nothing is written.
#include "commands/session_history/session_history_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/codec/record.h"
#include "commands/reply/command_area_table.h"
#include "agents/session_ledger/session_ledger.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

// Answers two read commands about the open project's session ledger. Both decode their arguments
// first, then resolve the repository path, then ask the ledger, so a bad argument or no open
// project ends the call with that error before the ledger is touched. This one loads the ledger
// and drops the rows of other owners, and an owner without rows gets an empty list, not an error.
Result<std::string> list_task_claude_sessions(const AreaCall& call) {
  auto owner_id = KORVANE_TRY(call.arg<std::string>("ownerId"));
  auto root = KORVANE_TRY(call.state.current_repo_path());
  auto rows = KORVANE_TRY(session_ledger::load_session_ledger(root));
  std::erase_if(rows, [&](const records::SessionLedgerRow& row) { return row.owner_id != owner_id; });
  return codec::to_compact(rows);
}

Result<std::string> get_latest_claude_session(const AreaCall& call) {
  auto owner_kind = KORVANE_TRY(call.arg<std::string>("ownerKind"));
  auto owner_id = KORVANE_TRY(call.arg<std::string>("ownerId"));
  auto stage = KORVANE_TRY(call.arg<std::optional<std::string>>("stage"));
  auto root = KORVANE_TRY(call.state.current_repo_path());
  // The ledger takes a view, and this one points into stage, so stage has to stay alive until the
  // lookup below returns.
  std::optional<std::string_view> wanted_stage;
  if (stage) wanted_stage = *stage;
  auto row = KORVANE_TRY(session_ledger::latest_ledger_session(root, owner_kind, owner_id, wanted_stage));
  // Having no matching session is a normal answer, sent as null and not as an error.
  return row ? codec::to_compact(*row) : std::string(kNullAnswer);
}

constexpr AreaCommand kSessionHistory[] = {
    {"list_task_claude_sessions", list_task_claude_sessions},
    {"get_latest_claude_session", get_latest_claude_session},
};

}  // namespace

bool dispatch_session_history_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                      platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kSessionHistory);
}

}  // namespace korvane::commands
