// The fetch of origin/<base>: one at a time per repository, under the
// project's sync lock, and a fetch that lost git's lock on the tracking ref to
// another fetch (of the builder, or of a pull-request command that does not
// take the sync lock) is tried again before anything is reported.
//
//   SyncGitRun fetched = fetch_base_under_sync_lock(repo_root, "main");
//   if (!fetched.ok) ... fetched.error_text()
#pragma once

#include <filesystem>
#include <string_view>

#include "git/sync/sync_git.h"

namespace korvane::sync {

// `git fetch origin +refs/heads/<base>:refs/remotes/origin/<base>` for a caller
// that already holds the sync lock (the pull and push cycles).
SyncGitRun fetch_base_tracking(const SyncGit& git, std::string_view base);

// The same fetch, taking the sync lock first (going on without it, as every
// sync step does, when it cannot be had within the timing's wait): for a caller
// outside the sync loop that must bring the base up to date before it merges.
SyncGitRun fetch_base_under_sync_lock(const std::filesystem::path& root, std::string_view base, SyncTiming timing);

// Git's text for a ref update lost to another process holding the ref's lock.
bool is_lost_ref_lock_race(std::string_view error);

}  // namespace korvane::sync
