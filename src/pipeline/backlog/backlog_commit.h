// Asking the sync orchestrator to commit the backlog folder.
#pragma once

#include <string_view>

namespace korvane::state {
class AppState;
}

namespace korvane::backlog {

// Queues an artifact commit of .korvane/backlog with `message` when a sync
// orchestrator runs; otherwise nothing. Never fails.
void request_backlog_commit(state::AppState& state, std::string_view message);

}  // namespace korvane::backlog
