// Publishing the project's base branch to origin when origin lacks it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "git/worktree/sync_lock.h"
#include "git/worktree/timed_git.h"

namespace korvane::worktree {

struct BasePublishOutcome {
  enum class Kind { already_on_remote, published, no_origin, nothing_to_publish, push_failed };
  Kind kind = Kind::nothing_to_publish;
  std::string detail;  // push_failed: git's message, URL credentials redacted
};

// Called once, just before the push, with the branch text as configured; the
// application shell emits "korvane:base-branch-publish" {"status": "publishing"}.
using PublishingNotice = std::function<void(std::string_view branch_label)>;

// Pushes `base_branch` (trimmed) to origin with upstream tracking, hooks
// skipped and no credential prompt. The branch's commit is read under the sync
// lock (when it can be had); the lock is released before the push, and the
// ls-remote and the push each run within `remote_limit` (a time-out is
// push_failed "git {ls-remote|push} timed out after {n}s"), counted on
// `remote_limit_clock` (empty: the steady clock). Errors: "Failed to
// invoke git push: {e}"; a name that is not a safe branch name gives
// validate_base_branch's error and nothing is pushed.
Result<BasePublishOutcome> ensure_base_branch_on_remote(
    const std::filesystem::path& repo_path, std::string_view base_branch, const PublishingNotice& on_publishing,
    std::string_view branch_label, const GitTimeLimits& limits, const SyncLockTiming& lock_timing,
    std::chrono::milliseconds remote_limit = kRemoteGitTimeLimit, const platform::LimitClock& remote_limit_clock = {});

}  // namespace korvane::worktree
