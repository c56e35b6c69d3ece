// The pending changes of the project folder .korvane/ as git status lists
// them, grouped per task, backlog and scaffold for artifact commits.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "git/sync/orchestrator_handle.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::sync {

enum class ChangeKind { create, update, remove };

struct ChangeGroup {
  std::string summary;
  CommitScope scope;
  std::vector<std::string> paths;  // relative to the repository root
  bool operator==(const ChangeGroup&) const = default;
};

// Task groups by id, then backlog, then scaffold. Never fails: git failing or
// printing nothing gives an empty list (a git that could not run, or ran past
// its time limit in a hook, with a warning naming why). git status writes the
// index and so runs a command's limit of `limits`.
std::vector<ChangeGroup> korvane_tree_status(const std::filesystem::path& root, const worktree::GitTimeLimits& limits);

// The commit request that carries a change: its summary is the request's label.
CommitArtifacts commit_request_of(ChangeGroup change);

// The grouping of `git status --porcelain` output on its own; the atomic
// writer's temporary files (is_atomic_write_temporary) are left out.
std::vector<ChangeGroup> group_porcelain_status(std::string_view output);

}  // namespace korvane::sync
