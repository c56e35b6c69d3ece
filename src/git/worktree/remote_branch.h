// Deleting a finished task's branch on the origin remote.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "git/worktree/timed_git.h"

namespace korvane::worktree {

struct RemoteDeleteOutcome {
  enum class Kind { deleted, no_origin, not_on_remote, disabled, failed };
  Kind kind = Kind::failed;
  std::string text;  // failed: why, with URL credentials redacted
};

// Deletes feature/<task_id> on origin with client-side hooks skipped, no
// credential prompt and `limit` on each call that reaches origin (the
// ls-remote that looks for the branch and the push). Never fails: every
// problem is a `failed` outcome ("git ls-remote timed out after {n}s", "git
// push --delete timed out after {n}s", git's message). A task id outside the
// task id rule is refused before any git runs. `limit_clock` is what the
// limit counts on (empty: the steady clock).
RemoteDeleteOutcome delete_remote_branch(const std::filesystem::path& repo_root, std::string_view task_id, bool enabled,
                                         const GitTimeLimits& limits,
                                         std::chrono::milliseconds limit = kRemoteGitTimeLimit,
                                         const platform::LimitClock& limit_clock = {});

}  // namespace korvane::worktree
