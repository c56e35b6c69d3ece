// The autostash around a merge into the checked-out base branch.
#include "git/worktree/autostash.h"

#include <optional>
#include <string>

#include "git/worktree/git_runner.h"
#include "git/worktree/sync_lock.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

// Empty both when the repository has no stash and when git could not answer.
std::optional<std::string> stash_tip(const fs::path& repo_root, const GitTimeLimits& limits) {
  auto output =
      run_git_call({.folder = repo_root, .args = {"rev-parse", "--verify", "--quiet", "refs/stash"}, .limits = limits});
  if (!output || !output->ok() || output->out().empty()) return std::nullopt;
  return output->out();
}

}  // namespace

Result<bool> autostash_main_checkout(const fs::path& repo_root, const GitTimeLimits& limits) {
  // Without a change to a tracked file there is nothing to stash; asking anyway fails in a
  // repository that tracks no file yet, since the pathspec then matches nothing git knows.
  auto changed = run_git_call(
      {.folder = repo_root, .args = {"diff", "--quiet", "HEAD", "--", ".", ":(exclude).korvane"}, .limits = limits});
  if (!changed) return fail("Failed to invoke git diff: " + changed.error());
  // With --quiet the exit code is the answer: zero means no difference. Any other code, also one
  // from a failing diff, goes on to the stash push, whose own error is then reported.
  if (changed->ok()) return false;
  const std::optional<std::string> before = stash_tip(repo_root, limits);
  auto pushed = run_git_call(
      {.folder = repo_root, .args = {"stash", "push", "--quiet", "--", ".", ":(exclude).korvane"}, .limits = limits});
  if (!pushed) return fail("Failed to invoke git stash push: " + pushed.error());
  if (!pushed->ok()) return fail("git stash push (autostash) failed: " + pushed->err());
  const std::optional<std::string> after = stash_tip(repo_root, limits);
  // git stash push also succeeds when it saved nothing, so success alone proves no new entry. With
  // the tip at A before and after, this is false and the builder's older entry A is not popped
  // later; from none to B, or from A to B, it is true.
  return after.has_value() && (!before || *after != *before);
}

// The pop takes the newest entry, so the flag must come from autostash_main_checkout on the same
// repository, with no other stash made in between.
Result<void> restore_autostash(bool stashed, const fs::path& repo_root, const GitTimeLimits& limits) {
  if (!stashed) return {};
  auto popped = run_git_call({.folder = repo_root, .args = {"stash", "pop", "--quiet"}, .limits = limits});
  if (!popped) return fail("Failed to invoke git stash pop: " + popped.error());
  if (popped->ok()) return {};
  // The pop's message is kept as the reason to report; the checkout that follows is cleanup, and
  // its own result is not looked at.
  const std::string error = popped->err();
  // A pop that conflicts keeps its entry but can leave conflict markers in the files. This puts
  // the tracked files outside .korvane back to HEAD.
  run_git_call({.folder = repo_root,
                .args = {"checkout", "--force", "HEAD", "--", ".", ":(exclude).korvane"},
                .limits = limits});
  return fail(
      "merge applied but a transient local change to the main checkout could not be re-applied "
      "cleanly; it is preserved in `git stash` (stash@{0}) for manual recovery: " +
      error);
}

// The error goes no further than stderr, so a caller already handling a failed merge keeps that
// failure as its result.
void restore_autostash_or_warn(bool stashed, const fs::path& repo_root, const GitTimeLimits& limits) {
  if (auto restored = restore_autostash(stashed, repo_root, limits); !restored) {
    print_stderr_line("[korvane] merge_worktree: failed to restore autostash after a merge failure: " +
                      restored.error());
  }
}

}  // namespace korvane::worktree
