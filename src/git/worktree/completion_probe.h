// The diagnostic logged when a completed task's final state write fails or its
// folder is gone afterwards: what the task folder, the project folder and the
// worktree's .korvane looked like, and how the worktree removal ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "git/worktree/worktree_remove.h"

namespace korvane::worktree {

struct CompletionProbe {
  bool task_dir_exists = false;
  bool task_dir_is_dir = false;                   // a directory, not a link
  std::optional<std::int32_t> task_dir_os_error;  // errno of the failed query
  bool korvane_dir_exists = false;
  std::optional<std::size_t> korvane_child_count;
  std::optional<std::string> korvane_children;  // byte-sorted names, the first 32, joined with ","
  bool tasks_dir_exists = false;
  bool korvane_is_local_only = false;  // git ignores .korvane
  std::string completion_mode;
  std::string worktree_korvane_shape;
  std::string removal_outcome;  // "not_attempted" when no removal ran
  std::string git_version;      // major.minor.patch, or "unknown"
};

// Gathers the probe; every failed query becomes a field value. `shape` is
// worktree_korvane_shape taken before the removal; `completion_mode` is the
// project's configured mode ("merge" when empty). Also known as `build_completion_probe`.
CompletionProbe collect_completion_probe(const std::filesystem::path& repo_root, const std::filesystem::path& task_dir,
                                         std::optional<RemovalOutcome> removal, std::string_view shape,
                                         const GitTimeLimits& limits, std::string_view completion_mode = "merge");

// The error text to probe for after the final state write: the write's error,
// "task directory missing after cleanup" when it worked but the task folder is
// no longer a directory, or none when all is well.
std::optional<std::string> completion_write_problem(const Result<void>& write, const std::filesystem::path& task_dir);

// One error event under korvane_lib::commands::tasks::completion_probe; never fails.
void log_completion_state_write_failure(const CompletionProbe& probe, std::string_view error);

}  // namespace korvane::worktree
