// The backlog's artifact-commit request.
#include "pipeline/backlog/backlog_commit.h"

#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "git/sync/orchestrator_handle.h"

namespace korvane::backlog {

void request_backlog_commit(state::AppState& state, std::string_view message) {
  auto held = state.sync_orchestrator.lock();
  if (held.poisoned() || !*held) return;
  // A closed channel means the loop has ended; the request is dropped.
  (void)sync::request_artifact_commit_labeled((*held)->sender(), sync::BacklogScope{}, message, {".korvane/backlog"});
}

}  // namespace korvane::backlog
