// merge_worktree with its rollback and post-merge check.
#include "git/worktree/branch_merge.h"

#include <algorithm>
#include <sstream>

#include "base/utf8.h"
#include "records/task_id/task_id.h"
#include "git/worktree/autostash.h"
#include "git/worktree/base_branch.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/korvane_link.h"
#include "git/worktree/merge_tree.h"
#include "git/worktree/metadata_commit.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/sync_lock.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

// Puts the base back where it was, only when it still points at our commit.
Result<void> rollback_base_ref(const fs::path& repo_root, const std::string& base_ref, const std::string& old_id,
                               const std::string& new_id, const GitTimeLimits& limits) {
  // update-ref takes the value to write, then the value it expects to find: old_id is written only
  // while the ref still holds new_id. If another process has committed on top in the meantime, git
  // refuses and that newer commit stays.
  auto output = run_git_call(
      {.folder = repo_root, .args = {"update-ref", "--end-of-options", base_ref, old_id, new_id}, .limits = limits});
  if (!output) return fail("Failed to invoke git update-ref (rollback): " + output.error());
  if (!output->ok()) {
    return fail("rollback of " + base_ref + " to " + old_id + " failed (ref moved underneath us?): " + output->err());
  }
  return {};
}

// Hands back the text the caller fails with. A rollback that fails is appended to the message
// instead of replacing it, so the first cause stays readable and the reader learns that the base
// still needs attention.
std::string with_rollback(const fs::path& repo_root, const std::string& base_ref, const std::string& old_id,
                          const std::string& new_id, std::string message, const GitTimeLimits& limits) {
  if (auto rolled = rollback_base_ref(repo_root, base_ref, old_id, new_id, limits); !rolled) {
    message += "; ALSO failed to roll back the base ref: " + rolled.error();
  }
  return message;
}

// The checkout outside .korvane/ must equal the new HEAD; otherwise the ref goes back.
Result<void> check_post_merge_invariant(const fs::path& repo_root, const std::string& base_ref,
                                        const std::string& old_id, const std::string& new_id,
                                        const GitTimeLimits& limits) {
  // Only meaningful while HEAD is the base branch, which by now resolves to new_id, and before the
  // autostash is popped: restored local edits would count as differences and undo a good merge.
  auto output = run_git_call(
      {.folder = repo_root, .args = {"diff", "--quiet", "HEAD", "--", ".", ":(exclude).korvane"}, .limits = limits});
  if (!output) return fail("Failed to invoke git diff --quiet HEAD: " + output.error());
  if (output->ok()) return {};
  std::string message;
  // With --quiet, exit 1 means the comparison ran and found differences. Any other failure, such
  // as exit 128 or an end without an exit code, means it gave no answer; the ref goes back in that
  // case too, with a different message.
  if (output->code() == 1) {
    message = "post-merge invariant failed: main checkout does not match merge commit " + new_id +
              " (non-.korvane/* paths differ from HEAD after read-tree)";
  } else {
    const std::string code = output->code() ? std::to_string(*output->code()) : "signal";
    message = "post-merge invariant check errored (git diff --quiet HEAD exit " + code + "): " + output->err();
  }
  return fail(with_rollback(repo_root, base_ref, old_id, new_id, std::move(message), limits));
}

}  // namespace

// Answers in two steps, because the commit merge_worktree makes has only the base as parent, so
// the branch tip does not become an ancestor of it. When the ancestor test says no, the branch is
// merged into the base in memory, and it counts as merged if the result equals the base outside
// .korvane. A git failure in the second step reads as "not merged".
bool branch_is_merged_into(const fs::path& repo, std::string_view branch, std::string_view base,
                           const GitTimeLimits& limits) {
  const std::string branch_ref = "refs/heads/" + std::string(branch);
  const std::string base_ref = "refs/heads/" + std::string(base);
  auto ancestor =
      run_git_call({.folder = repo, .args = {"merge-base", "--is-ancestor", branch_ref, base_ref}, .limits = limits});
  if (ancestor && ancestor->ok()) return true;
  std::optional<std::string> merged_tree;
  MergeTreeOutcome merged = run_merge_tree(repo, base_ref, branch_ref, limits);
  if (const auto* clean = std::get_if<MergeTreeClean>(&merged)) {
    merged_tree = clean->tree;
  } else if (const auto* conflicted = std::get_if<MergeTreeConflicted>(&merged)) {
    const std::vector<std::string> paths = unique_paths(conflicted->entries);
    // Conflicts confined to the project folder can be ignored, since the diff below excludes it.
    // The conflicted result may carry no tree; merged_tree then stays empty and the answer is
    // false.
    if (std::all_of(paths.begin(), paths.end(), is_project_folder_path)) merged_tree = conflicted->tree;
  }
  if (!merged_tree) return false;
  auto differs = run_git_call({.folder = repo,
                               .args = {"diff-tree", "--quiet", "-r", "--end-of-options", base_ref, *merged_tree, "--",
                                        ".", ":(exclude).korvane"},
                               .limits = limits});
  return differs && differs->ok();
}

// The first line starting with "# " decides, and the search ends there even if its text is blank.
// "## Notes" is passed over because its second character is not a space, so "## Notes" followed by
// "# Fix login" gives "Fix login".
std::optional<std::string> first_task_heading(std::string_view task_md) {
  std::istringstream lines{std::string(task_md)};
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("# ")) continue;
    const std::string title(trim_white_space(sanitize_utf8(std::string_view(line).substr(2))));
    if (title.empty()) return std::nullopt;
    return title;
  }
  return std::nullopt;
}

// For task 12 titled "Fix login" the subject is "Fix login (12)"; without a title it is "Complete
// task 12". The blank line after it makes git treat the rest as the body.
std::string squash_merge_message(std::string_view task_id, const std::optional<std::string>& title,
                                 std::string_view base_branch) {
  const std::string id(task_id);
  std::string message = title ? *title + " (" + id + ")" : "Complete task " + id;
  message += "\n\nSquashed merge of feature/" + id + " into " + std::string(base_branch) +
             ". All intermediate commits made on the feature branch are collapsed into this single commit.";
  return message;
}

Result<MergeOutcome> merge_worktree(const fs::path& repo_root, std::string_view task_id, std::string_view base_branch,
                                    const std::optional<std::string>& task_title, const GitTimeLimits& limits) {
  KORVANE_TRY(validate_task_id(task_id));
  KORVANE_TRY(validate_base_branch(repo_root, base_branch, limits));
  const std::string base(base_branch);
  const std::string base_ref = "refs/heads/" + base;
  const std::string branch_ref = "refs/heads/feature/" + std::string(task_id);

  // Counts the commits reachable from the task branch but not from the base. Zero, or output that
  // is no number, ends the call before anything is created.
  auto counted = run_git_call({.folder = repo_root,
                               .args = {"rev-list", "--count", "--end-of-options", base_ref + ".." + branch_ref},
                               .limits = limits});
  if (!counted) return fail("Failed to invoke git rev-list: " + counted.error());
  if (!counted->ok()) return fail("git rev-list failed: " + counted->err());
  const std::optional<std::uint64_t> count = parse_git_count(counted->out());
  if (!count || *count == 0) return MergeNothingToMerge{};

  // Both refs are pinned to commit ids once. The merge, the new commit's parent and the later
  // compare-and-swap all use this base_id, so a base that moves in between makes the swap fail
  // instead of losing commits.
  const std::string base_id =
      KORVANE_TRY(run_git(repo_root, {"rev-parse", "--verify", "--end-of-options", base_ref}, "git rev-parse", limits));
  const std::string branch_id = KORVANE_TRY(
      run_git(repo_root, {"rev-parse", "--verify", "--end-of-options", branch_ref}, "git rev-parse", limits));

  std::string merged_tree;
  MergeTreeOutcome merged = run_merge_tree(repo_root, base_id, branch_id, limits);
  if (auto* unsupported = std::get_if<MergeTreeUnsupported>(&merged)) {
    return MergeConflict{unsupported->message};
  } else if (auto* conflicted = std::get_if<MergeTreeConflicted>(&merged)) {
    const std::vector<std::string> paths = unique_paths(conflicted->entries);
    // The emptiness test matters because all_of is true for an empty list: a conflict that names
    // no path must be reported, not passed as harmless. Conflicts under .korvane/ are let through,
    // as the tree still goes through tree_with_korvane_of with base_id.
    const bool only_project_folder =
        !paths.empty() &&
        std::all_of(paths.begin(), paths.end(), [](const std::string& path) { return path.starts_with(".korvane/"); });
    if (!only_project_folder) return MergeConflict{conflict_message_with_paths(conflicted->stderr_text, paths)};
    if (!conflicted->tree) {
      return fail("git merge-tree produced no tree: " + std::string(trim_white_space(conflicted->stderr_text)));
    }
    merged_tree = *conflicted->tree;
  } else {
    merged_tree = std::get<MergeTreeClean>(merged).tree;
  }

  // Objects only so far: an error up to here changes nothing.
  const std::string final_tree = KORVANE_TRY(tree_with_korvane_of(repo_root, merged_tree, base_id, limits));
  const std::string message = squash_merge_message(task_id, task_title, base);
  // One parent only, which is what makes this a squash. No ref points at the commit until
  // update-ref below.
  const std::string new_id = KORVANE_TRY(commit_tree(repo_root, final_tree, {base_id}, message, limits));
  // A checkout whose .korvane is a link would get the lock file and the stash through it.
  KORVANE_TRY(refuse_linked_project_folder(repo_root));

  // The guard lives until the function returns, covering stash, ref move, checkout, check and any
  // rollback. ensure_base_branch_on_remote reads the base under the same lock, so it does not pick
  // up a commit that may yet be withdrawn. Without the lock the merge goes on, and the
  // compare-and-swap still protects the ref.
  auto guard = acquire_sync_lock(repo_root, {.wait_limit = default_sync_lock_wait(limits)});
  if (!guard) print_sync_lock_fallback("merge_worktree", guard.error());

  // On a detached HEAD the command fails and the name stays empty, so the checkout is treated as
  // not being on the base.
  auto head = run_git_call({.folder = repo_root, .args = {"symbolic-ref", "--short", "-q", "HEAD"}, .limits = limits});
  const std::string current = head && head->ok() ? head->out() : std::string();
  const bool checked_out = current == base;
  const bool stashed = checked_out ? KORVANE_TRY(autostash_main_checkout(repo_root, limits)) : false;

  auto moved = run_git_call(
      {.folder = repo_root, .args = {"update-ref", "--end-of-options", base_ref, new_id, base_id}, .limits = limits});
  if (!moved || !moved->ok()) {
    // The compare-and-swap refused (the base moved since it was read) or never
    // ran: nothing changed but the stash, which goes back.
    restore_autostash_or_warn(stashed, repo_root, limits);
    if (!moved) return fail("Failed to invoke git update-ref: " + moved.error());
    return fail("git update-ref " + base_ref + " failed: " + moved->err());
  }
  // With another branch checked out, moving the ref is the whole merge: no index or files follow
  // the base, and nothing was stashed.
  if (!checked_out) return MergeMerged{};

  // HEAD already resolves to new_id, so the tree the checkout still holds has to be named
  // explicitly as base_id. Git then updates just the paths that differ between the two, and
  // refuses if that would overwrite local changes.
  auto updated = run_git_call(
      {.folder = repo_root, .args = {"read-tree", "-m", "-u", "--end-of-options", base_id, new_id}, .limits = limits});
  if (!updated || !updated->ok()) {
    // The ref goes back before the stash is popped, so a pop that has to be
    // undone is undone against the old base, which the checkout still holds.
    std::string failure = !updated ? "Failed to invoke git read-tree -m -u: " + updated.error()
                                   : "git read-tree -m -u " + base_id + " " + new_id + " failed: " + updated->err();
    failure = with_rollback(repo_root, base_ref, base_id, new_id, std::move(failure), limits);
    restore_autostash_or_warn(stashed, repo_root, limits);
    return fail(failure);
  }

  // The check has already tried the rollback itself when it fails, so only the stash is left to
  // restore here.
  if (auto checked = check_post_merge_invariant(repo_root, base_ref, base_id, new_id, limits); !checked) {
    restore_autostash_or_warn(stashed, repo_root, limits);
    return fail(checked.error());
  }
  // Unlike on the failure paths, where an earlier error is already being returned, a failed pop is
  // the result here. This function does not move the base ref back for it.
  KORVANE_TRY(restore_autostash(stashed, repo_root, limits));
  return MergeMerged{};
}

}  // namespace korvane::worktree
