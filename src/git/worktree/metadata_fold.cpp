// fold_task_metadata_into_commit.
#include "git/worktree/metadata_fold.h"

#include <string>

#include "records/task_id/task_id.h"
#include "git/worktree/base_branch.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/korvane_link.h"
#include "git/worktree/metadata_commit.h"
#include "git/worktree/private_index.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

// The tree of the tip with the task folder replaced by its current files.
Result<std::string> tree_with_task_folder(const fs::path& repo_root, const std::string& tip,
                                          const std::string& task_path, const GitTimeLimits& limits) {
  // The early returns below that skip remove() still leave no file behind, because the destructor
  // deletes it.
  const PrivateIndex index = KORVANE_TRY(PrivateIndex::create(repo_root, kFoldMetadataIndex));
  // Every call gets GIT_INDEX_FILE; one without it would read or change the main checkout's real
  // index.
  auto with_index = [&](std::vector<std::string> args, std::optional<std::string> input = {}) {
    return run_git_call({.folder = repo_root,
                         .args = std::move(args),
                         .env = {index.env()},
                         .input = std::move(input),
                         .limits = limits});
  };

  auto read = with_index({"read-tree", tip});
  if (!read) return fail("Failed to invoke git read-tree on base commit: " + read.error());
  if (!read->ok()) {
    index.remove();
    return fail("git read-tree " + tip + " failed: " + read->err());
  }

  // The tip's entries for the task are dropped before the add, so what remains comes from the
  // files on disk. If the tip has a and b and the disk has a and c, the list is a, b and the tree
  // ends up with a, c.
  auto listed = with_index({"ls-files", "-z", "--", task_path});
  if (!listed) return fail("Failed to invoke git ls-files on temp index: " + listed.error());
  if (listed->ok()) {
    const std::vector<std::string> paths = split_nul(listed->out_bytes());
    if (!paths.empty()) {
      auto removed = with_index({"update-index", "-z", "--force-remove", "--stdin"}, nul_terminated(paths));
      if (!removed) return fail("Failed to spawn git update-index --force-remove: " + removed.error());
      if (!removed->ok()) {
        index.remove();
        return fail("git update-index --force-remove failed in temp index: " + removed->err());
      }
    }
  }

  // This writes the blobs as well as the index entries. A task folder that does not exist on disk
  // matches nothing, which makes git add fail and ends the fold here.
  auto added = with_index({"add", "--", task_path});
  if (!added) return fail("Failed to invoke git add on temp index: " + added.error());
  if (!added->ok()) {
    index.remove();
    return fail("git add -- " + task_path + " failed in temp index: " + added->err());
  }

  auto written = with_index({"write-tree"});
  if (!written) return fail("Failed to invoke git write-tree: " + written.error());
  index.remove();
  if (!written->ok()) return fail("git write-tree failed: " + written->err());
  return written->out();
}

}  // namespace

// The slow part, building the tree and the commit, runs before the lock and only adds objects. The
// lock then covers the ref move and the index refresh.
Result<void> fold_task_metadata_into_commit(const fs::path& repo_root, std::string_view task_id,
                                            std::string_view branch, const SyncLockTiming& lock_timing,
                                            const GitTimeLimits& limits) {
  // The id becomes part of a path given to git, so it is checked before any use.
  KORVANE_TRY(validate_task_id(task_id));
  KORVANE_TRY(validate_base_branch(repo_root, branch, limits));
  const std::string ref = "refs/heads/" + std::string(branch);

  // The branch is resolved once; later steps name this id and not the ref, so they all work from
  // the same commit even if the branch moves meanwhile.
  const std::string tip =
      KORVANE_TRY(run_git(repo_root, {"rev-parse", "--verify", "--end-of-options", ref}, "git rev-parse", limits));
  // A root commit has no `tip^`, so the fold of such a branch stops here with git's error.
  const std::string parent = KORVANE_TRY(run_git(repo_root, {"rev-parse", tip + "^"}, "git rev-parse", limits));
  const std::string tip_tree = KORVANE_TRY(run_git(repo_root, {"rev-parse", tip + "^{tree}"}, "git rev-parse", limits));
  const std::string message = KORVANE_TRY(
      run_git(repo_root, {"log", "-1", "--format=%B", "--end-of-options", tip}, "git log -1 --format=%B", limits));
  const std::string task_path = ".korvane/tasks/" + std::string(task_id);

  // Git's own texts for these ("beyond a symbolic link", "failed to unpack
  // tree object") would not say what is wrong; nothing has moved yet.
  KORVANE_TRY(refuse_linked_project_folder(repo_root));
  (void)KORVANE_TRY(korvane_folder_in_commit(repo_root, tip, limits));
  const std::string tree = KORVANE_TRY(tree_with_task_folder(repo_root, tip, task_path, limits));
  // Tree ids are derived from content, so equal ids mean the task folder already matches the tip.
  if (tree == tip_tree) return {};
  const std::string commit = KORVANE_TRY(commit_tree(repo_root, tree, {parent}, message, limits));

  auto guard = acquire_sync_lock(repo_root, lock_timing);
  // Failing to get the lock is reported but does not stop the fold; the old value passed to
  // update-ref still guards the branch.
  if (!guard) print_sync_lock_fallback("fold_task_metadata_into_commit", guard.error());

  auto head = run_git_call({.folder = repo_root, .args = {"symbolic-ref", "--short", "-q", "HEAD"}, .limits = limits});
  // Left empty on a detached HEAD, where symbolic-ref exits non-zero.
  const std::string current = head && head->ok() ? head->out() : std::string();

  // The last argument is the expected old value: if another commit landed on the branch after tip
  // was read, git refuses the move and that commit is kept.
  auto moved = run_git_call(
      {.folder = repo_root, .args = {"update-ref", "--end-of-options", ref, commit, tip}, .limits = limits});
  if (!moved) return fail("Failed to invoke git update-ref: " + moved.error());
  if (!moved->ok()) return fail("git update-ref " + ref + " failed: " + moved->err());

  // With another branch checked out, the index describes that branch and has to stay as it is.
  if (current == branch) {
    // Two trees: the task folder's entries follow the new commit, every other
    // entry (the builder's staged work included) stays as it is.
    auto refreshed = run_git_call(
        {.folder = repo_root, .args = {"read-tree", "-m", "-i", "--end-of-options", tip, commit}, .limits = limits});
    if (!refreshed || !refreshed->ok()) {
      // Branch and index must not disagree: put the branch back.
      run_git_call(
          {.folder = repo_root, .args = {"update-ref", "--end-of-options", ref, tip, commit}, .limits = limits});
      // Reports why the index refresh failed; the result of putting the branch back is not looked
      // at.
      if (!refreshed) return fail("Failed to invoke git read-tree: " + refreshed.error());
      return fail("git read-tree " + commit + " failed: " + refreshed->err());
    }
  }
  return {};
}

}  // namespace korvane::worktree
