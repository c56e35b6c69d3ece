// How many files and lines a task's worktree changed since it left its base
// branch, from `git diff --shortstat`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/codec/record.h"
#include "git/worktree/git_time_limits.h"
#include "records/task_state/state_json.h"

namespace korvane::commands {

struct DiffStats {
  std::uint32_t files_changed = 0;
  std::uint32_t lines_added = 0;
  std::uint32_t lines_removed = 0;
  bool operator==(const DiffStats&) const = default;
};

// The counts of a shortstat line ("3 files changed, 10 insertions(+), 2 deletions(-)");
// a part that is missing or unreadable counts 0.
DiffStats parse_shortstat(std::string_view text);

// All zero without a worktree folder or a valid base branch, or when git fails.
// Looks only at the worktree checked_task_worktree finds for the task, never at
// the stored path.
DiffStats active_task_diff_stats(const std::filesystem::path& root, std::string_view task_id,
                                 const records::StateJson& state, const worktree::GitTimeLimits& limits);

}  // namespace korvane::commands

namespace korvane::codec {

template <>
struct Spec<commands::DiffStats> {
  static constexpr std::string_view name = "DiffStats";
  static inline const auto fields = std::tuple{
      req("filesChanged", &commands::DiffStats::files_changed),
      req("linesAdded", &commands::DiffStats::lines_added),
      req("linesRemoved", &commands::DiffStats::lines_removed),
  };
};

}  // namespace korvane::codec
