// Queuing project-folder changes and committing them in one batch.
#include "git/sync/artifact_queue.h"

#include <thread>

#include "base/ascii_case.h"
#include "base/utf8.h"
#include "base/logging/log.h"
#include "git/sync/log_targets.h"
#include "git/sync/commit_paths.h"
#include "git/sync/sync_outcome_recorder.h"
#include "git/worktree/ignore_files.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/sync_lock.h"
#include "git/worktree/url_redaction.h"

namespace korvane::sync {
namespace {

// Gathers changes in a queue owned by the caller and, on a flush, empties it, filters the paths,
// takes the sync lock and tries the commit. The queue is emptied before the commit, so from then
// on the flush works on its own copy. Git's error text steers the rest: a busy index is tried
// again, and other failures go through failure_outcome and store into the sync log and the status.
// The status cell is locked only for each update, not while an event is emitted.
constexpr int kCommitAttempts = 4;

struct TakenQueue {
  std::string label;
  std::string body;
  std::vector<std::string> paths;
};

// One scope gives its own label, several give "mixed"; summaries "a" and "b" become the body "a;
// b". Assigning a fresh queue clears the two times as well, so the next change starts a new wait.
TakenQueue take(ArtifactCommitQueue& queue) {
  TakenQueue taken;
  taken.label = queue.scope_labels.size() == 1 ? *queue.scope_labels.begin() : std::string("mixed");
  std::string body;
  for (const std::string& summary : queue.summaries) {
    if (!body.empty()) body += "; ";
    body += summary;
  }
  taken.body = std::string(trim_white_space(body));
  taken.paths.assign(queue.paths.begin(), queue.paths.end());
  queue = ArtifactCommitQueue{};
  return taken;
}

bool contains_any(std::string_view lower, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (lower.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

bool is_signing_failure(std::string_view lower) {
  return contains_any(lower, {"gpg failed to sign the data", "gpg: signing failed", "failed to write commit object",
                              "error: cannot run ssh-keygen", "error: load key"});
}

bool is_index_lock_contention(std::string_view lower) {
  return contains_any(lower, {"index.lock", "another git process seems to be running in this repository"});
}

void store(const SyncCycle& cycle, const records::SyncOutcome& outcome) {
  record_sync_outcome(cycle.project_folder, outcome);
  const bool blocked = std::holds_alternative<records::outcome::SaveBlocked>(outcome);
  {
    // The braces release the lock before the event goes out with the same cell. A blocked save has
    // its own field, so a later sync result does not overwrite it; the next commit that lands
    // clears it.
    auto held = cycle.status->lock();
    if (held.poisoned()) return;
    if (blocked) {
      held->save_blocked = outcome;
    } else {
      held->last_sync = outcome;
    }
  }
  if (blocked) emit_sync_status_changed(cycle.app, *cycle.status);
}

// The outcome of a commit error that is not retried: classified on git's own
// text, stored with any credentials in remote addresses redacted.
records::SyncOutcome failure_outcome(const std::string& error) {
  const std::string trimmed(trim_white_space(error));
  const std::string lower = ascii_lower(trimmed);
  // A hook is looked for first, since its output may contain anything, the phrases tested below
  // included. A busy index arrives here only after its attempts are used up.
  if (auto hook = detect_git_hook_failure(error)) {
    return records::outcome::HookFailed{hook->hook, worktree::redact_url_credentials(hook->output), utc_now_rfc3339()};
  }
  if (is_signing_failure(lower) || is_index_lock_contention(lower)) {
    return records::outcome::SaveBlocked{worktree::redact_url_credentials(trimmed), utc_now_rfc3339()};
  }
  const std::string message = "artifact commit failed: " + worktree::redact_url_credentials(error);
  logging::log_error(kOrchestratorTarget, "sync orchestrator artifact commit failed", {{"error", message}});
  return records::outcome::SoftFailure{message, utc_now_rfc3339()};
}

}  // namespace

void enqueue_artifact_changes(ArtifactCommitQueue& queue, const CommitScope& scope, std::string_view summary,
                              const std::vector<std::string>& paths, ArtifactCommitQueue::Clock::time_point now) {
  if (!queue.first_enqueued_at) queue.first_enqueued_at = now;
  queue.last_enqueued_at = now;
  queue.scope_labels.insert(sync_commit_scope_label(scope));
  const std::string trimmed(trim_white_space(summary));
  if (!trimmed.empty() && std::find(queue.summaries.begin(), queue.summaries.end(), trimmed) == queue.summaries.end()) {
    queue.summaries.push_back(trimmed);
  }
  // A set, so a path queued twice counts once: {a, b} and then {b, c} leave three.
  queue.paths.insert(paths.begin(), paths.end());
}

void update_queued_artifact_count(SyncStatusCell& cell, const ArtifactCommitQueue& queue) {
  auto held = cell.lock();
  if (held.poisoned()) return;
  held->queued_artifact_commits = static_cast<std::uint32_t>(queue.paths.size());
}

std::string artifact_commit_message(std::string_view label, std::string_view body) {
  std::string message = "chore(korvane): " + std::string(label);
  if (!body.empty()) message += " " + std::string(body);
  return message;
}

bool flush_artifact_commits(ArtifactCommitQueue& queue, const SyncCycle& cycle, std::uint32_t calls_in_flight,
                            const RetrySleep& sleep, ArtifactCommitQueue::Clock::time_point now) {
  if (queue.empty()) return false;
  if (calls_in_flight != 0) {
    // Only the start of the wait moves; paths, summaries and the time of the last change stay for
    // a later flush.
    queue.first_enqueued_at = now;
    return false;
  }
  const TakenQueue taken = take(queue);
  const SyncGit git = cycle.git();
  bool committed = false;
  // A path queued for a folder that is gone and was never committed (a task
  // created and removed within the wait) would fail the whole batch.
  const std::vector<std::string> paths = committable_paths(git, taken.paths);
  // When no path is left or the project folder is ignored, the changes taken from the queue are
  // dropped without a commit, and only the status update at the end runs.
  if (!paths.empty() && !worktree::korvane_dir_is_ignored(cycle.root, cycle.timing.local_limits)) {
    // Declared outside the branch so the lock is held through all attempts and their waits.
    // Failing to get it does not stop the commit.
    std::optional<worktree::SyncLockGuard> lock;
    auto acquired = worktree::acquire_sync_lock(cycle.root, {.wait_limit = cycle.timing.lock_wait});
    if (acquired) {
      lock.emplace(std::move(*acquired));
    } else {
      logging::log_warn(kOrchestratorTarget, "sync orchestrator could not acquire flock",
                        {{"error", acquired.error()}});
      // The lock file and the port file never belong in a commit, even when the
      // project folder's own ignore file is missing.
      (void)worktree::exclude_korvane_runtime_files(cycle.root);
    }
    const std::string message = artifact_commit_message(taken.label, taken.body);
    for (int attempt = 1;; ++attempt) {
      Result<bool> made = commit_excluding_korvane_dir(git, paths, message);
      if (made) {
        // False means the call succeeded but made no commit: no outcome is stored and the flush
        // returns false.
        if (*made) {
          record_sync_outcome(cycle.project_folder, records::outcome::Committed{message, utc_now_rfc3339()});
          {
            auto held = cycle.status->lock();
            if (!held.poisoned()) {
              held->last_check_at = utc_now_rfc3339();
              held->save_blocked.reset();
            }
          }
          emit_sync_status_changed(cycle.app, *cycle.status);
          committed = true;
        }
        break;
      }
      const std::string lower = ascii_lower(trim_white_space(made.error()));
      // Needs a busy index and neither of the other two causes, since waiting can cure only the
      // first. After 300 ms of waits in total the fourth attempt no longer passes this test, and
      // its error is stored.
      if (!detect_git_hook_failure(made.error()) && !is_signing_failure(lower) && is_index_lock_contention(lower) &&
          attempt < kCommitAttempts) {
        const std::chrono::milliseconds wait(50 * attempt);
        if (sleep) {
          sleep(wait);
        } else {
          std::this_thread::sleep_for(wait);
        }
        continue;
      }
      store(cycle, failure_outcome(made.error()));
      break;
    }
  }
  // The queue was emptied by take, so this brings the shown count to zero, after a failed commit
  // too.
  update_queued_artifact_count(*cycle.status, queue);
  emit_sync_status_changed(cycle.app, *cycle.status);
  return committed;
}

}  // namespace korvane::sync
