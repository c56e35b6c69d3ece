// remove_worktree: strip links, let git remove the worktree, fall back to a
// removal that never follows links.
#include "git/worktree/worktree_remove.h"

#include <iostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "base/logging/log.h"
#include "platform/process.h"
#include "platform/tree_ops.h"
#include "records/task_id/task_id.h"
#include "git/worktree/base_branch.h"
#include "git/worktree/branch_merge.h"
#include "git/worktree/git_attempts.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/korvane_link.h"
#include "git/worktree/link_stripping.h"
#include "git/worktree/task_worktree.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

// Takes a task's worktree down in stages, and an early stage that fails ends the call before
// anything later is touched. The id, the path and, when asked for, the merge are checked while the
// worktree is still whole; then its top-level links are stripped, and only after that does a
// recursive delete run, first git's and then the direct one. Refusals come back as the outcome
// not_removed with a warning event, while an error result is kept for a bad id, a bad path or a
// git that could not be run. Branch deletion comes last and never changes the outcome.
constexpr std::string_view kRemoveLogTarget = "korvane_lib::worktree";
constexpr unsigned kGitAttempts = 3;

// Works on the path text alone, without touching the disk: repo /r and worktree
// /r/.korvane-worktrees/t1 give ".korvane-worktrees/t1". When the relative form is empty or climbs
// out with "..", only the last name is used, so the log line does not carry the absolute path.
std::string worktree_label(const fs::path& repo, const fs::path& worktree) {
  const fs::path relative = worktree.lexically_relative(repo);
  if (!relative.empty() && *relative.begin() != "..") return sanitize_utf8(relative.generic_string());
  const std::string name = worktree.filename().string();
  return name.empty() ? "<worktree>" : sanitize_utf8(name);
}

// The search resumes at the index just erased, because the following text has moved there. An
// empty needle would be found at every position without shortening the text, so the loop would
// never end; hence the early return.
void erase_all(std::string& text, const std::string& needle) {
  if (needle.empty()) return;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) text.erase(at, needle.size());
}

// Git may print a Windows path with forward slashes, so C:\r is erased both as written and as
// C:/r. Where the path holds no backslash the two spellings are equal and the second pass is
// skipped.
std::string without_repo_path(std::string text, const fs::path& repo) {
  const std::string native = repo.string();
  std::string forward = native;
  for (char& c : forward) c = c == '\\' ? '/' : c;
  erase_all(text, native);
  if (forward != native) erase_all(text, forward);
  return text;
}

// Two holders, one with a blank name, read as "git(pid 12), <unnamed>(pid 40)".
std::string holders_text(const std::vector<platform::LockHolder>& holders) {
  if (holders.empty()) return "none";
  std::string text;
  for (const auto& holder : holders) {
    if (!text.empty()) text += ", ";
    const std::string name(trim_white_space(holder.name));
    text += (name.empty() ? "<unnamed>" : name) + "(pid " + std::to_string(holder.pid) + ")";
  }
  return text;
}

// Follows links, so a link whose target is gone counts as absent. A plain file at the path counts
// as present, since only existence is tested.
bool folder_exists(const fs::path& folder) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  return !error && fs::exists(status);
}

// The result is dropped on purpose: pruning only tidies git's records, and a failure does not
// change the outcome of the removal.
void prune(const fs::path& repo, const GitTimeLimits& limits) {
  (void)run_git_call({.folder = repo, .args = {"worktree", "prune"}, .limits = limits});
}

// The task's work is all in `base`: nothing uncommitted in the worktree, and
// the branch merged. Anything that cannot be checked counts as not merged.
bool work_is_merged(const fs::path& repo, const fs::path& worktree, const std::string& branch, const std::string& base,
                    const GitTimeLimits& limits) {
  if (!validate_base_branch(repo, base, limits)) return false;
  if (folder_exists(worktree)) {
    auto status = run_git_call(
        {.folder = worktree, .args = {"status", "--porcelain", "--untracked-files=all"}, .limits = limits});
    if (!status || !status->ok() || !status->out().empty()) return false;
  }
  return branch_is_merged_into(repo, branch, base, limits);
}

// The fallback deletes only a folder git registers as this repository's
// worktree in its place; anything else there was not made by `worktree add`.
RemovalOutcome remove_registered_worktree_dir(const fs::path& repo, const fs::path& worktree, std::string_view id,
                                              const std::string& label, const GitTimeLimits& limits) {
  if (!is_registered_task_worktree(repo, worktree, limits)) {
    logging::log_warn(kRemoveLogTarget,
                      "[worktree] the folder is not a worktree git registers for this repository; leaving it in "
                      "place",
                      {{"task_id", id}, {"worktree", label}, {"outcome", "not_removed"}});
    return RemovalOutcome::not_removed;
  }
  remove_worktree_dir_safely(worktree);
  // Has to follow the delete, since prune drops only records whose folder is gone. While the
  // record stays, git regards the task branch as checked out there and refuses to delete it.
  prune(repo, limits);
  return RemovalOutcome::removed_via_fallback;
}

}  // namespace

std::string_view removal_outcome_name(RemovalOutcome outcome) {
  switch (outcome) {
    case RemovalOutcome::nothing_to_remove: return "nothing_to_remove";
    case RemovalOutcome::removed_via_git: return "removed_via_git";
    case RemovalOutcome::removed_via_fallback: return "removed_via_fallback";
    case RemovalOutcome::not_removed: return "not_removed";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so a
  // compiler with switch warnings on can point out an outcome added without a name.
  return "not_removed";
}

void remove_worktree_dir_safely(const fs::path& folder) {
  if (!folder_exists(folder)) return;
  // Both strips run before either result is tested, so the sweep still happens when the .korvane
  // link stays, and the warning can tell which of the two failed. On the fallback path this
  // repeats the strip made before the git attempts, which covers a link that appeared during them.
  const bool link_stripped = remove_korvane_junction(folder);
  const bool sweep_clean = strip_top_level_reparse_points(folder);
  if (link_stripped && sweep_clean) {
    (void)platform::remove_tree_no_follow(folder);
    return;
  }
  // A path ending in a separator, such as /x/t1/, has an empty filename, hence the placeholder.
  const std::string name = folder.filename().empty() ? "<worktree>" : sanitize_utf8(folder.filename().string());
  logging::log_warn(kRemoveLogTarget,
                    "[worktree] a reparse point survived the strip; skipping recursive delete and leaving the "
                    "directory as a cleanable orphan to avoid recursing through the surviving link",
                    {{"worktree", name}, {"link_stripped", link_stripped}, {"sweep_clean", sweep_clean}});
}

Result<RemovalOutcome> remove_worktree(const fs::path& repo_path, std::string_view id, const RemovalOptions& options) {
  // Comes first because the id becomes part of both the folder path and the branch name below.
  KORVANE_TRY(validate_task_id(id));
  const fs::path worktree = task_worktree_path(repo_path, id);
  const std::string branch = "feature/" + std::string(id);
  if (!is_valid_utf8(worktree.string())) return fail("Worktree path is not valid UTF-8");
  const std::string label = worktree_label(repo_path, worktree);

  if (auto refused = refuse_linked_task_worktree(repo_path, id); !refused) {
    // Not a worktree git made where it belongs: stripping "its" links, or the
    // fallback's delete, would reach into whatever the link points at.
    logging::log_warn(kRemoveLogTarget,
                      "[worktree] worktree path refused; leaving it and whatever it points at in place",
                      {{"task_id", id}, {"worktree", label}, {"error", refused.error()}, {"outcome", "not_removed"}});
    return RemovalOutcome::not_removed;
  }

  // Must stay ahead of the strip: a refusal here leaves the worktree with its links in place, and
  // removing a tracked link first would itself show up as an uncommitted change.
  if (options.merged_into && !work_is_merged(repo_path, worktree, branch, *options.merged_into, options.limits)) {
    logging::log_warn(
        kRemoveLogTarget,
        "[worktree] task work is not verified as merged; leaving the worktree and its branch in place",
        {{"task_id", id}, {"worktree", label}, {"base_branch", *options.merged_into}, {"outcome", "not_removed"}});
    return RemovalOutcome::not_removed;
  }

  RemovalOutcome outcome = RemovalOutcome::nothing_to_remove;
  // With no folder left, only git's record may need clearing. The outcome stays nothing_to_remove,
  // and the branch is still deleted below when asked for.
  if (!folder_exists(worktree)) {
    prune(repo_path, options.limits);
  } else {
    const bool link_stripped = remove_korvane_junction(worktree);
    const bool sweep_clean = strip_top_level_reparse_points(worktree);
    if (!link_stripped || !sweep_clean) {
      logging::log_warn(kRemoveLogTarget,
                        "[worktree] pre-git reparse-point strip failed; refusing to run git worktree remove and "
                        "leaving the directory in place to avoid deleting the main repo's .korvane through the "
                        "surviving link",
                        {{"task_id", id},
                         {"worktree", label},
                         {"link_stripped", link_stripped},
                         {"sweep_clean", sweep_clean},
                         {"outcome", "not_removed"}});
      return RemovalOutcome::not_removed;
    }
    std::vector<GitAttempt> attempts;
    for (unsigned attempt = 1; attempt <= kGitAttempts; ++attempt) {
      // Without --force git refuses a worktree with modified or untracked files, and the strip
      // above may have caused such a change itself. Given once, it still does not remove a locked
      // worktree.
      auto removed = run_git_call({.folder = repo_path,
                                   .args = {"worktree", "remove", worktree.string(), "--force"},
                                   .limits = options.limits});
      // A git that could not be run ends the call at once; only a run that reports failure is
      // tried again. By now the links are gone but the folder remains.
      if (!removed) return fail("Failed to invoke git worktree remove: " + removed.error());
      if (removed->ok()) {
        outcome = RemovalOutcome::removed_via_git;
        break;
      }
      const std::string cleaned = without_repo_path(removed->err(), repo_path);
      attempts.push_back({.number = attempt, .exit_code = removed->code(), .stderr_text = cleaned});
      logging::log_warn(kRemoveLogTarget, "[worktree] git worktree remove attempt failed",
                        {{"task_id", id},
                         {"worktree", label},
                         {"attempt", attempt},
                         {"attempts_total", kGitAttempts},
                         {"exit_code", removed->code().value_or(-1)},
                         {"git_stderr", cleaned}});
      // No wait follows the last attempt: three failures with the default 300 ms cost 600 ms of
      // waiting.
      if (attempt < kGitAttempts) std::this_thread::sleep_for(options.retry_wait);
    }
    if (outcome != RemovalOutcome::removed_via_git) {
      // Asked before the fallback runs, while the folder and whatever holds it are still there to
      // be listed.
      const std::string holders = holders_text(platform::list_lock_holders(worktree));
      const std::string git_attempts = format_git_attempts(attempts);
      logging::log_warn(kRemoveLogTarget,
                        "[worktree] git worktree remove failed after retries; falling back to junction-safe "
                        "direct removal",
                        {{"task_id", id},
                         {"fallback_taken", true},
                         {"attempts", kGitAttempts},
                         {"worktree", label},
                         {"lock_holders", holders},
                         {"git_attempts", git_attempts}});
      outcome = remove_registered_worktree_dir(repo_path, worktree, id, label, options.limits);
    }
  }

  if (options.delete_branch) {
    // Runs after the worktree is dealt with, because git does not delete a branch that a worktree
    // has checked out. -D is needed since -d would refuse a squash-merged branch, whose commits
    // are not in the base. A failure is only printed.
    auto deleted = run_git_call(
        {.folder = repo_path, .args = {"branch", "-D", "--end-of-options", branch}, .limits = options.limits});
    if (!deleted) {
      std::cerr << "Note: failed to invoke git branch -D for " << branch << ": " << deleted.error() << "\n";
    } else if (!deleted->ok()) {
      std::cerr << "Note: git branch -D " << branch << " returned non-zero: " << deleted->err() << "\n";
    }
  }
  return outcome;
}

}  // namespace korvane::worktree
