// Recording the outcome of merging a task branch into its base branch: one
// event in the task's log, and the release block the front end is told about.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/task_state/state_json.h"
#include "git/worktree/branch_merge.h"

namespace korvane::release {

// A merge that did not land: the payload of "korvane:release-blocked".
struct ReleaseBlock {
  std::string task_id;
  std::string reason;  // "merge_failed" or "conflict"
  std::string detail;
  std::vector<std::string> paths;
};
nlohmann::json release_block_to_json(const ReleaseBlock& block);

// merge_worktree's answer: an outcome, or the failure text.
using MergeAttempt = Result<worktree::MergeOutcome>;

// Appends exactly one of "worktree_merged", "worktree_merge_conflict" or
// "worktree_merge_failed" (timestamp `timestamp`) and answers none for a clean
// merge, else the block. Never fails; git problems only leave out the summary
// line on standard error or the statistics.
std::optional<ReleaseBlock> record_merge_outcome(const std::filesystem::path& repo_root, std::string_view task_id,
                                                 std::string_view base_branch, std::string_view timestamp,
                                                 records::StateJson& state, const MergeAttempt& attempt,
                                                 const worktree::GitTimeLimits& limits);

// The conflicted paths of a merge report: the "Conflicted paths:" block, then
// the text after the last " in " of CONFLICT lines; in order, without repeats.
std::vector<std::string> conflicted_paths_from_report(std::string_view report);

struct MergeStatistics {
  std::uint32_t files_changed = 0;
  std::uint32_t lines_added = 0;
  std::uint32_t lines_removed = 0;
};
// `git diff --shortstat` output read into its three counts.
MergeStatistics parse_shortstat(std::string_view output);

// Writes the counts of `git diff --shortstat <revisions>` into `event` as
// files_changed, lines_added and lines_removed; an empty diff or a git failure
// leaves them out, so a figure shown is always one git gave.
void add_diff_figures(nlohmann::json& event, const std::filesystem::path& repo_root, std::vector<std::string> revisions,
                      const worktree::GitTimeLimits& limits);

// The same figures for a task branch that was not merged here (a pull request's):
// its diff since it left the base, `<start>...<branch>`. The start is the local
// base branch, else origin's; when the base already holds the branch (the host
// merged it with a merge commit and the base was pulled since), the start is the
// base as it stood before the merge that took the branch in, so the figures stay
// those of the branch's own work. Nothing is written when git cannot tell.
void add_branch_figures(nlohmann::json& event, const std::filesystem::path& repo_root, std::string_view base_branch,
                        std::string_view branch, const worktree::GitTimeLimits& limits);

// "[complete_task] {tag} merged {n} file(s) into {base} for {id}: {first five}{more}".
std::string merged_files_line(const std::vector<std::string>& paths, std::string_view base_branch,
                              std::string_view task_id);

}  // namespace korvane::release
