// Copying a local, untracked file the project needs (an .env) into a worktree.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace korvane::worktree {

// Copies a file, a whole folder tree, or a link recreated as a link (to the
// same target; a dangling link too), creating the destination's parents. A
// link that cannot be recreated is copied as the file it points at. Stops at
// the first failure ("failed to stat {source}: {error}", "failed to create
// parent dir {parent}: {error}", "failed to create dir {destination}: {error}",
// "failed to read dir {source}: {error}", "failed to read entry in {source}:
// {error}", "failed to copy {source} to {destination}: {error}"); what was
// copied stays. An existing destination file is never overwritten.
Result<void> copy_worktree_asset(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace korvane::worktree
