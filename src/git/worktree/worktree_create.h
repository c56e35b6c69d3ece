// Creating a task's worktree: <repo>/.korvane-worktrees/<id> on branch
// feature/<id>, its .korvane linked to the main checkout's, and the local
// files the project needs to run copied in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::worktree {

struct WorktreeInfo {
  std::filesystem::path worktree_path;
  std::string branch;
  std::string base_branch;
  // What became of the assets that were not simply copied, one line each, in
  // list order: an entry refused, one git tracks (not copied: git brings its
  // version), one copied although the main checkout does not ignore it, one
  // that could not be excluded or copied. A missing asset has no line.
  std::vector<std::string> asset_notes;
};

// The assets to copy into a new worktree: the configured list
// (`defaults.worktree_assets`, read by the caller), or the single entry ".env"
// when it is unset or empty.
std::vector<std::string> worktree_assets_to_copy(const std::optional<std::vector<std::string>>& configured);

// Creates the worktree from `base_branch`, attaches it to an existing
// feature/<id>, or takes over the worktree git already registers for the task
// (is_adoptable_task_worktree) without running `git worktree add`. The id must pass the task id rule and the base
// branch `validate_base_branch` before anything is made, and a link at .korvane-worktrees or at the worktree path is
// refused (the texts of refuse_linked_task_worktree). Only the steps up to `git worktree add` fail the call ("Failed to
// create .korvane-worktrees: {e}", "Failed to invoke git worktree add: {e}", "git worktree add failed: {e}", "git
// worktree add failed (attach to existing branch): {e}", ...); linking, the skip-worktree step and asset copies only
// warn. The worktree's .korvane becomes a link to the main checkout's .korvane folder, replacing whatever git checked
// out there (a tracked link among them); with no such folder in the main checkout a checked-out link is taken away.
//
// Asset entries are trimmed; an empty one, an absolute one, one with a ".."
// component, or one inside .korvane-worktrees or .git is skipped with a warning
// line. An asset is copied when neither checkout tracks it and the worktree
// ignores it; when the worktree would not, its path is added to the worktree's
// excludes file first, and skipped with a warning line when that does not make
// git ignore it. An untracked asset the main checkout does not ignore is copied
// too (it reaches the worktree in no other way), with a note that it should be
// ignored. Every line is printed to standard error and kept in asset_notes.
// `limits` bound the worktree's own git children (worktree add runs the
// checkout's hooks): the services' of the caller's state.
Result<WorktreeInfo> create_worktree(const std::filesystem::path& repo_path, std::string_view id,
                                     std::string_view base_branch,
                                     const std::optional<std::vector<std::string>>& assets,
                                     const GitTimeLimits& limits);

}  // namespace korvane::worktree
