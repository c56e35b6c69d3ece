// The open-sweep: the stray changes of a project's .korvane/ found when the
// project is opened, as the commit requests that carry them.
#pragma once

#include <filesystem>
#include <vector>

#include "git/sync/orchestrator_handle.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::sync {

// One "baseline" request for ".korvane" when git tracks nothing there yet, else one
// request per change that korvane_tree_status lists. None when the folder is not
// there or git cannot list it (logged, at debug level, as the sweep skipped).
std::vector<CommitArtifacts> open_sweep_commits(const std::filesystem::path& root,
                                                const worktree::GitTimeLimits& limits);

}  // namespace korvane::sync
