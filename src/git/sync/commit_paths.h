// Committing exactly a given set of paths and nothing else, whatever else the
// builder has staged: the bookkeeping commits of the project folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "git/sync/sync_git.h"

namespace korvane::sync {

// Commits exactly `paths` (after "--", as given, relative to `dir` or absolute)
// in the worktree `dir`: git -C <dir> add -A, then, unless diff --cached --quiet
// says nothing under them is staged, commit -m <message> --only, so other staged
// changes of the worktree stay staged and out of the commit. True when a commit
// was made; false for no paths (no git runs) or nothing to commit. Errors end
// with git's trimmed stderr, which callers search for signing failures:
// "failed to spawn git add: …", "git add failed: …", "failed to spawn git diff
// --cached: …", "failed to spawn git commit: …", "git commit failed: …".
Result<bool> commit_paths(const std::filesystem::path& dir, const std::vector<std::string>& paths,
                          const std::string& message, const worktree::GitTimeLimits& limits);

// commit_paths in the checkout with the bookkeeping exclusions added to the
// pathspec. add -A, then (when anything is staged for the paths) commit --only, so the
// builder's other staged changes stay staged and out of the commit. The
// repository's commit hooks run. True when a commit was made. Errors: "failed
// to spawn git add: …", "git add failed: …", "failed to spawn git diff
// --cached: …", "failed to spawn git commit: …", "git commit failed: …".
Result<bool> commit_excluding_korvane_dir(const SyncGit& git, const std::vector<std::string>& paths,
                                          const std::string& message);

// `paths` after "--", followed by the exclusions of the files that belong to
// this checkout alone (sync lock, port file, sync log, temporary files), which no
// bookkeeping commit ever takes in.
std::vector<std::string> bookkeeping_pathspec(const std::vector<std::string>& paths);

// The paths of `paths` that exist in the checkout or that git tracks, and that
// the ignore files do not list untracked: a path that is neither (a task created
// and removed before its commit), or one ignored since it was queued, would
// make `git add` refuse the whole batch.
std::vector<std::string> committable_paths(const SyncGit& git, const std::vector<std::string>& paths);

}  // namespace korvane::sync
