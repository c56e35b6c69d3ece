// Squash-merging a task branch feature/<id> into its base branch without a
// working tree: the merged tree is computed in memory, turned into one commit
// whose only parent is the base tip, and the base ref moves by compare-and-swap.
// The builder's main checkout is touched only when it has the base branch
// checked out: its uncommitted changes are stashed around a two-tree read-tree,
// and a post-merge check rolls the ref back when the checkout does not match.
// The base keeps its own .korvane/ (metadata reaches it by the metadata fold).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::worktree {

struct MergeMerged {};
struct MergeNothingToMerge {};
struct MergeConflict {
  std::string message;  // conflict_message_with_paths, or the git-version text
};
using MergeOutcome = std::variant<MergeMerged, MergeNothingToMerge, MergeConflict>;

// Merges feature/<task_id> into `base_branch` in the repository root, taking the
// project sync lock for the ref move and the checkout update. The task id and
// the base branch are validated first; a .korvane of the base tip that is not a
// folder (korvane_folder_in_commit), then a main checkout whose .korvane is a
// link (refuse_linked_project_folder), is refused before anything moves. Errors are texts; an error after the
// ref moved comes after the ref was rolled back (or says "ALSO failed to roll
// back the base ref"), and the builder's changes are restored or kept in stash@{0}.
// `task_title` names the squash commit (squash_merge_message); the caller reads
// it from the task's own task.md (first_task_heading). `limits` bound the
// merge's own git children and, through default_sync_lock_wait, its wait for the
// lock: the services' of the caller's state, else the built-in ones.
Result<MergeOutcome> merge_worktree(const std::filesystem::path& repo_root, std::string_view task_id,
                                    std::string_view base_branch, const std::optional<std::string>& task_title,
                                    const GitTimeLimits& limits);

// Every change of `branch` outside .korvane/ is in `base`: it is an ancestor of
// `base`, or merging it into `base` changes nothing outside .korvane/ (a squash
// merge: the base keeps its own .korvane/ while the task branch keeps the one
// it forked with, so that folder may differ and even conflict). Anything that
// cannot be checked counts as not merged.
bool branch_is_merged_into(const std::filesystem::path& repo_path, std::string_view branch, std::string_view base,
                           const GitTimeLimits& limits);

// The first "# " heading of a task.md text, trimmed; none when it has no such
// line or that heading is blank.
std::optional<std::string> first_task_heading(std::string_view task_md);

// "{title} ({id})" or "Complete task {id}", a blank line, and "Squashed merge of
// feature/{id} into {base}. All intermediate commits made on the feature branch
// are collapsed into this single commit."
std::string squash_merge_message(std::string_view task_id, const std::optional<std::string>& title,
                                 std::string_view base_branch);

}  // namespace korvane::worktree
