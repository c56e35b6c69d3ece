// What bringing a task worktree up to date with its base branch came to, when
// git could be run at all (an error text otherwise).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace korvane::worktree {

// The base has no commit the task branch lacks; nothing was changed.
struct BaseSyncAlreadyUpToDate {
  bool operator==(const BaseSyncAlreadyUpToDate&) const = default;
};

// The base commits were merged into the task branch and the worktree reset to
// the merge commit.
struct BaseSyncSynced {
  // Lock files whose conflict was settled by keeping the task's version, in
  // first-seen order; empty when the merge had none.
  std::vector<std::string> auto_resolved_lock_files;
  std::uint32_t merged_commits = 0;
  bool operator==(const BaseSyncSynced&) const = default;
};

// The sync did not complete; the message says why. Messages of soft problems
// begin "fetch failed:", "merge failed:", "post-sync index cleanup failed:",
// "git tooling error:" or "sync lock timeout:".
struct BaseSyncConflict {
  std::string message;
  bool operator==(const BaseSyncConflict&) const = default;
};

using BaseSyncOutcome = std::variant<BaseSyncAlreadyUpToDate, BaseSyncSynced, BaseSyncConflict>;

}  // namespace korvane::worktree
