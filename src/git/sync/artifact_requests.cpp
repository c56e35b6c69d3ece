// Senders of artifact-commit requests; each does nothing without an orchestrator.
#include "git/sync/artifact_requests.h"

#include "base/logging/log.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/worktree/git_runner.h"

namespace korvane::sync {
namespace {

constexpr std::string_view kRequestsTarget = "korvane_lib::sync";
// The open-sweep's lines belong to the project-opening commands.
constexpr std::string_view kSweepTarget = "korvane_lib::commands::tasks";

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
  return send(sender, CommitArtifacts{change.scope, change.summary, change.paths});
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
  const worktree::GitTimeLimits& limits = state.services()->git_time_limits;
  auto listed = worktree::run_git_call(
      {.folder = {}, .args = {"-C", root.string(), "ls-files", "--", ".korvane/"}, .limits = limits});
  if (!listed) {
    logging::log_debug(kSweepTarget, "open-sweep: git ls-files spawn failed; skipping", {{"error", listed.error()}});
    return;
  }
  if (!listed->ok()) {
    logging::log_debug(kSweepTarget, "open-sweep: git ls-files failed; skipping", {{"stderr", listed->err()}});
    return;
  }
  const bool tracked = !listed->out_bytes().empty();
  with_orchestrator(state, [&](SyncRequestChannel& sender) {
    if (!tracked) {
      (void)request_artifact_commit_labeled(sender, ScaffoldScope{}, "baseline", {".korvane"});
      return;
    }
    for (const auto& change : korvane_tree_status(root, limits)) (void)request_artifact_commit(sender, change);
  });
}

}  // namespace korvane::sync
