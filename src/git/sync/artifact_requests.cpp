// Senders of artifact-commit requests; each does nothing without an orchestrator.
#include "git/sync/artifact_requests.h"

#include <system_error>

#include "store/state/state.h"

namespace korvane::sync {
namespace {

std::string task_path(std::string_view task_id) { return ".korvane/tasks/" + std::string(task_id); }

Result<void> send(SyncRequestChannel& sender, SyncRequest request) {
  auto sent = sender.send(std::move(request));
  if (!sent) return fail("sync orchestrator channel closed: " + sent.error());
  return {};
}

// Sends through the running orchestrator, if any; the outcome is dropped.
void with_orchestrator(state::AppState& state, const std::function<void(SyncRequestChannel&)>& act) {
  auto held = state.sync_orchestrator.lock();
  if (held.poisoned() || !*held) return;
  act((*held)->sender());
}

}  // namespace

Result<void> request_artifact_commit(SyncRequestChannel& sender, const ChangeGroup& change) {
  return send(sender, commit_request_of(change));
}

Result<void> request_artifact_commit_labeled(SyncRequestChannel& sender, const CommitScope& scope,
                                             std::string_view label, std::vector<std::string> paths) {
  return send(sender, CommitArtifacts{scope, std::string(label), std::move(paths)});
}

void request_task_artifact_commit(state::AppState& state, std::string_view task_id, std::string_view label) {
  with_orchestrator(state, [&](SyncRequestChannel& sender) {
    (void)request_artifact_commit_labeled(sender, TaskScope{std::string(task_id)}, label, {task_path(task_id)});
  });
}

// The removed folder's path is committed like any task change: git records its deletion.
void request_commit_after_task_removal(state::AppState& state, std::string_view task_id, std::string_view message) {
  request_task_artifact_commit(state, task_id, message);
}

void request_open_sweep(state::AppState& state, const std::filesystem::path& root) {
  std::error_code ec;
  if (!std::filesystem::is_directory(root / ".korvane", ec)) return;
  with_orchestrator(state, [](SyncRequestChannel& sender) { (void)sender.send(SweepOpenChanges{}); });
}

}  // namespace korvane::sync
