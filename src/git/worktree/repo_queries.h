// Small read-only questions about a repository, asked of git.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"
#include "git/worktree/timed_git.h"

namespace korvane::worktree {

// A count git printed (`rev-list --count`), trimmed: an unsigned decimal with an
// optional leading '+'; none for a sign alone, other characters or overflow.
std::optional<std::uint64_t> parse_git_count(std::string_view text);

// `git rev-parse --abbrev-ref HEAD` in the folder; "HEAD" on a detached HEAD.
// "Failed to run git rev-parse: {error}", "git rev-parse --abbrev-ref HEAD
// failed: {stderr}", or "git returned an empty branch name".
Result<std::string> current_branch(const std::filesystem::path& folder, const GitTimeLimits& limits);

// Git tracks something under .korvane (`ls-files -- .korvane` prints anything).
// Every failure reads as false.
bool is_tracked_by_git(const std::filesystem::path& repo_root, const GitTimeLimits& limits);

// `git remote get-url origin` exits 0 with a non-empty answer; also known as
// `origin_url`. Every failure reads as false.
bool has_origin_remote(const std::filesystem::path& folder, const GitTimeLimits& limits);

// The remote-tracking ref refs/remotes/origin/<branch> resolves locally, or else
// `git ls-remote --heads origin <branch>` (run_remote_git, within `limit`)
// lists it. An ls-remote that fails (no origin, unreachable) reads as false;
// errors only for one that timed out ("git ls-remote timed out after {n}s") or
// could not be started ("Failed to invoke git ls-remote: {e}"). `limit_clock`
// is what the limit counts on (empty: the steady clock).
Result<bool> remote_branch_exists(const std::filesystem::path& folder, std::string_view branch,
                                  const GitTimeLimits& limits, std::chrono::milliseconds limit = kRemoteGitTimeLimit,
                                  const platform::LimitClock& limit_clock = {});

// Git ignores .korvane in the repository root (`check-ignore --no-index`); also
// known as `is_git_ignored`. Every failure reads as false.
bool korvane_dir_is_ignored(const std::filesystem::path& repo_root, const GitTimeLimits& limits);

// The folder's own git directory (`rev-parse --git-dir`, joined to the folder
// when relative): a linked worktree has its own. These two run on the built-in
// plumbing limit: the sync lock asks them while it is taken, before any state
// is at hand, and a rev-parse runs no hook. Errors as run_git with the
// label "git rev-parse --git-dir".
Result<std::filesystem::path> resolve_git_dir(const std::filesystem::path& folder);

// The repository's common git directory (`rev-parse --git-common-dir`), shared
// by the main checkout and every linked worktree.
Result<std::filesystem::path> resolve_git_common_dir(const std::filesystem::path& folder);

}  // namespace korvane::worktree
