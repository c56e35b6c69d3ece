// How far a task's worktree is behind and ahead of its base branch, and merging the base
// into it on the builder's demand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/codec/record.h"
#include "git/worktree/git_time_limits.h"
#include "platform/shell.h"
#include "records/sync/worktree_sync_reply.h"
#include "records/task_state/state_json.h"

namespace korvane::stage_pipeline {

struct WorktreeStaleness {
  std::uint32_t commits_behind = 0;
  std::uint32_t commits_ahead = 0;
  std::optional<std::string> last_synced_at;
  std::string base_branch;  // empty when none
  bool operator==(const WorktreeStaleness&) const = default;
};

// `git rev-list --count <range>`; 0 whenever git cannot give a 32-bit count.
std::uint32_t rev_list_count(const std::filesystem::path& folder, std::string_view range,
                             const worktree::GitTimeLimits& limits);

// Zero counts without a worktree folder or a valid base. Both look only at the
// worktree checked_task_worktree finds for `task_id` below `root`, never at the
// stored path; a refused one counts as none here.
WorktreeStaleness worktree_staleness(const std::filesystem::path& root, std::string_view task_id,
                                     const records::StateJson& state, const worktree::GitTimeLimits& limits);

// Merges the base into the worktree, records the outcome in state.json (one write,
// whatever the outcome) and answers it. Fails only with "Task does not use a worktree",
// the refusal of checked_task_worktree (nothing written then), "Worktree path
// missing on disk: {p}" or the state file's write error.
Result<records::WorktreeSyncReply> sync_task_worktree(const std::filesystem::path& root, std::string_view task_id,
                                                      const std::filesystem::path& task_folder,
                                                      const records::StateJson& state,
                                                      const platform::AppHandlePtr& app);

}  // namespace korvane::stage_pipeline

namespace korvane::codec {

template <>
struct Spec<stage_pipeline::WorktreeStaleness> {
  static constexpr std::string_view name = "WorktreeStaleness";
  static inline const auto fields = std::tuple{
      req("commitsBehind", &stage_pipeline::WorktreeStaleness::commits_behind),
      req("commitsAhead", &stage_pipeline::WorktreeStaleness::commits_ahead),
      opt("lastSyncedAt", &stage_pipeline::WorktreeStaleness::last_synced_at, Write::NullIfAbsent),
      req("baseBranch", &stage_pipeline::WorktreeStaleness::base_branch),
  };
};

}  // namespace korvane::codec
