// Merging the base branch's new commits into a task worktree without `git
// merge`: the merge is computed in memory, lock-file conflicts are settled on
// their own, the project folder (.korvane/) is taken exactly as the base holds
// it, a two-parent commit is made with plumbing, HEAD moves by
// compare-and-swap, and only then are the worktree's index and files
// rewritten, with its .korvane link taken away meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "git/worktree/base_sync_outcome.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::worktree {

// The message prefixes: the merge could not be made; git cannot merge in
// memory; a step after the merge commit was made failed.
inline constexpr std::string_view kMergeFailedPrefix = "merge failed:";
inline constexpr std::string_view kGitToolingErrorPrefix = "git tooling error:";
inline constexpr std::string_view kPostSyncCleanupPrefix = "post-sync index cleanup failed:";

// Whether the last component of a conflicted path names a dependency lock file
// ("package-lock.json", "Cargo.lock", ... or "<name>.opam.locked").
bool is_lock_file_path(std::string_view path);

// Merges `base` into the worktree's HEAD. Runs inside the caller's hold of the
// project sync lock and takes none itself. `merged_commits` is only passed
// through to Synced.
//
// Refused with Conflict "merge failed: Your local changes to the following files
// would be overwritten by merge:\n  {files}" when tracked files outside .korvane/
// have changes, or when an untracked file outside .korvane/ stands where the
// merge brings a file in. After HEAD moved, a failed rewrite of the index and
// files moves HEAD back (compare-and-swap) before the conflict is returned, so
// the task branch never holds a merge its worktree does not show. Errors: git
// not startable, HEAD or base not resolvable, no merged tree, a failing link strip.
// `limits` bound its own reads of HEAD and the base and the moves of HEAD and
// the index (which run the repository's hooks).
Result<BaseSyncOutcome> merge_base_into_worktree(const std::filesystem::path& worktree, std::string_view message,
                                                 std::string_view base, std::uint32_t merged_commits,
                                                 const GitTimeLimits& limits);

}  // namespace korvane::worktree
