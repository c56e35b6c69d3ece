// The base branch's fetch, with its lock and its retry of a lost ref-lock race.
#include "git/sync/base_fetch.h"

#include <chrono>
#include <optional>
#include <thread>

#include "base/logging/log.h"
#include "git/sync/log_targets.h"
#include "git/worktree/sync_lock.h"
#include "git/worktree/url_redaction.h"

namespace korvane::sync {
namespace {

constexpr int kFetchAttempts = 3;
// Grows with the attempt number: 250 ms after the first lost race, 500 ms after the second, and no
// wait after the third.
constexpr std::chrono::milliseconds kRaceBackoff{250};

}  // namespace

bool is_lost_ref_lock_race(std::string_view error) {
  // "Unable to create" counts only together with ".lock", since on its own it can be about a file
  // that is not a lock.
  return error.find("cannot lock ref") != std::string_view::npos ||
         (error.find("Unable to create") != std::string_view::npos && error.find(".lock") != std::string_view::npos);
}

SyncGitRun fetch_base_tracking(const SyncGit& git, std::string_view base) {
  SyncGitRun fetched;
  for (int attempt = 1; attempt <= kFetchAttempts; ++attempt) {
    fetched = git.remote({"fetch", "origin", base_tracking_refspec(base)});
    // Only a lost race goes round again; success, a git that did not start and every other error
    // go straight back to the caller.
    if (fetched.ok || !fetched.started() || !is_lost_ref_lock_race(fetched.err)) return fetched;
    logging::log_info(kOrchestratorTarget, "fetch lost a ref-lock race to another fetch; trying again",
                      {{"attempt", attempt}, {"stderr", worktree::redact_url_credentials(fetched.err)}});
    if (attempt < kFetchAttempts) std::this_thread::sleep_for(kRaceBackoff * attempt);
  }
  // Reached only when every attempt lost the race; the caller gets the last one's error.
  return fetched;
}

SyncGitRun fetch_base_under_sync_lock(const std::filesystem::path& root, std::string_view base, SyncTiming timing) {
  // Declared outside the branch so that the guard lives through all attempts and the waits between
  // them; it stays empty when the lock was not acquired.
  std::optional<worktree::SyncLockGuard> lock;
  if (auto acquired = worktree::acquire_sync_lock(root, {.wait_limit = timing.lock_wait})) {
    lock.emplace(std::move(*acquired));
  } else {
    logging::log_warn(kOrchestratorTarget, "base fetch goes on without the sync lock", {{"error", acquired.error()}});
  }
  return fetch_base_tracking(SyncGit(root, timing), base);
}

}  // namespace korvane::sync
