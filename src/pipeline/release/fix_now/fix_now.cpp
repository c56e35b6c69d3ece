// prepare_fix_now: the repair of a pull request whose base advanced.
#include "pipeline/release/fix_now/fix_now.h"

#include "base/utf8.h"
#include "pipeline/stage_pipeline/stages/loop_back.h"
#include "pipeline/release/pull_request_queue.h"
#include "git/worktree/base_branch.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/merge_tree.h"
#include "git/worktree/timed_git.h"

namespace korvane::release {

// Sends a task that awaits its merge back to implementation, along with a forecast of the files
// that will conflict. The status, the base and its name are checked first, so a refusal leaves the
// task state untouched and fetches nothing. The forecast compares the local feature branch with
// origin's copy of the base, which is why the fetch must come before it. A forecast that fails
// gives an empty list, and the loop back still goes ahead.
std::vector<std::string> expected_conflict_files(const std::filesystem::path& repo_root, std::string_view base,
                                                 std::string_view task_id, const worktree::GitTimeLimits& limits) {
  auto paths = worktree::predict_merge_conflicts(repo_root, "refs/heads/feature/" + std::string(task_id),
                                                 "refs/remotes/origin/" + std::string(base), limits);
  return paths ? *paths : std::vector<std::string>{};
}

Result<void> prepare_fix_now(const std::filesystem::path& task_folder, records::StateJson& state,
                             std::string_view task_id, const std::optional<std::string>& host_base,
                             const std::filesystem::path& repo_root, const worktree::GitTimeLimits& limits) {
  if (state.status != "awaiting_merge") {
    return fail("Fix now is only available for a pull request awaiting merge (this task is '" + state.status +
                "'). The repair may already be running.");
  }
  std::string base;
  // The host's answer wins over the recorded branch, since a pull request may target another base.
  // A host value of nothing but white space counts as absent and falls through to the recorded
  // one.
  if (host_base && !trim_white_space(*host_base).empty()) {
    base = std::string(trim_white_space(*host_base));
  } else if (state.worktree_base_branch && !state.worktree_base_branch->empty()) {
    base = *state.worktree_base_branch;
  } else {
    return fail(
        "Cannot repair this pull request: its base branch is unknown (GitHub did not report one and the task has "
        "no recorded base branch). Send it back to implementation instead.");
  }
  // The name comes from the git host or a shared state file and reaches git.
  KORVANE_TRY(worktree::validate_base_branch(repo_root, base, limits));
  std::vector<std::string> files;
  auto fetched = worktree::run_remote_git({.folder = repo_root, .args = {"fetch", "origin"}, .limits = limits});
  // After a failed fetch origin's ref may be stale, so no forecast is made from it; the
  // instruction is then built with no files.
  if (fetched && fetched->ok()) files = expected_conflict_files(repo_root, base, task_id, limits);
  const records::LoopBackActor builder = records::LoopBackUser{};
  return stages::perform_loop_back(task_folder, state, builder, records::kIntegrateBaseReason,
                                   fix_now_instruction(task_id, base, files));
}

}  // namespace korvane::release
