// A task's changes against its base branch for the diff viewer: committed only, or with
// the working tree and untracked files, never the project folder, capped at 8 MiB.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/codec/record.h"
#include "git/worktree/git_time_limits.h"
#include "records/task_state/state_json.h"

namespace korvane::commands {

inline constexpr std::size_t kDiffTextLimit = 8 * 1024 * 1024;

struct TaskDiff {
  std::string base_branch;  // empty when the task has none
  std::string diff_text;
  bool truncated = false;
  bool operator==(const TaskDiff&) const = default;
};

// Never fails: a task without a usable worktree or base, or a git that cannot answer,
// gives an empty diff. The worktree is the one checked_task_worktree finds for
// `task_id` below `root`, never the stored path; a refused one is not usable.
TaskDiff compute_task_diff(const std::filesystem::path& root, std::string_view task_id, const records::StateJson& state,
                           bool include_working_tree, const worktree::GitTimeLimits& limits);

// Every untracked, not ignored file outside .korvane as an addition against /dev/null;
// stops adding files once the text passes the diff limit.
std::string untracked_files_diff(const std::filesystem::path& worktree, const worktree::GitTimeLimits& limits);

// The text cut to whole file sections within `limit` bytes (a single section longer than
// that is cut on a character boundary); true when anything was cut.
bool cap_diff_text(std::string& text, std::size_t limit = kDiffTextLimit);

}  // namespace korvane::commands

namespace korvane::codec {

template <>
struct Spec<commands::TaskDiff> {
  static constexpr std::string_view name = "TaskDiff";
  static inline const auto fields = std::tuple{
      req("baseBranch", &commands::TaskDiff::base_branch),
      req("diffText", &commands::TaskDiff::diff_text),
      req("truncated", &commands::TaskDiff::truncated),
  };
};

}  // namespace korvane::codec
