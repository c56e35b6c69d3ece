// Finding the project files a pull request took away, and the commit that
// puts them back.
#include "git/sync/taken_project_files.h"

#include <algorithm>

#include "base/logging/log.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "git/sync/log_targets.h"
#include "git/sync/shared_conflicts.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/private_index.h"

namespace korvane::sync {
namespace {

// Works out which files under .korvane/ disappeared on the incoming side through commits that also
// changed other things, then builds a commit that restores them. The first step narrows a list of
// candidates: gone since the merge base, still held by the local base, and not deleted by a commit
// confined to the project folder. The second takes the chosen paths and lays the local versions
// over the incoming tree in a private index, so the checkout's files and its own index stay as
// they are. No ref is moved; the new commit has an effect only once the caller uses its id.
std::vector<std::string> nul_paths(const SyncGitRun& run) {
  return run.ok ? worktree::split_nul(run.out) : std::vector<std::string>{};
}

bool listed(const std::vector<std::string>& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The files under .korvane/ that commits changing the project folder alone
// deleted between `local` and `incoming`.
std::vector<std::string> deleted_by_project_commits(const SyncGit& git, const std::string& range) {
  std::vector<std::string> deleted;
  const SyncGitRun commits =
      git.local({"log", "--no-merges", "--format=%H", "--diff-filter=D", "--end-of-options", range, "--", ".korvane"});
  if (!commits.ok) return deleted;
  for (std::string_view line : split_lines(commits.out)) {
    const std::string commit(trim_white_space(line));
    if (commit.empty()) continue;
    // Lists everything the commit changed, not just its deletions, since that decides whether it
    // kept to the project folder. Without -r git would print the bare folder name, which fails the
    // prefix test below; --root makes a commit without a parent list its files too.
    const SyncGitRun changed = git.local({"diff-tree", "-r", "-z", "--no-commit-id", "--name-only", "--root", commit});
    const std::vector<std::string> paths = nul_paths(changed);
    // A commit that only deletes .korvane/a.json counts as a deliberate deletion. One that deletes
    // it and also edits src/x.cpp does not, so that file can still be reported as taken.
    const bool project_only =
        std::all_of(paths.begin(), paths.end(), [](const std::string& path) { return path.starts_with(".korvane/"); });
    if (!project_only) continue;
    const SyncGitRun gone =
        git.local({"diff-tree", "-r", "-z", "--no-commit-id", "--name-only", "--diff-filter=D", "--root", commit});
    for (std::string& path : nul_paths(gone)) deleted.push_back(std::move(path));
  }
  return deleted;
}

}  // namespace

std::vector<std::string> project_files_taken_by_merges(const SyncGit& git, std::string_view local,
                                                       std::string_view incoming) {
  std::vector<std::string> taken;
  // Deletions on origin's side since the two last met; where the local base
  // is only behind, that point is the local base itself.
  const SyncGitRun met = git.local({"merge-base", "--end-of-options", std::string(local), std::string(incoming)});
  // Histories without a common ancestor end here too, with nothing reported.
  if (!met.ok) return taken;
  const std::string since(trim_white_space(met.out));
  // With rename detection a moved file would be listed as a rename and slip past the D filter;
  // --no-renames shows its old path as deleted.
  const SyncGitRun gone = git.local({"diff", "-z", "--name-only", "--no-renames", "--diff-filter=D", "--end-of-options",
                                     since, std::string(incoming), "--", ".korvane"});
  std::vector<std::string> candidates;
  for (std::string& path : nul_paths(gone)) {
    if (!is_checkout_own_path(path)) candidates.push_back(std::move(path));
  }
  if (candidates.empty()) return taken;
  // What the builder deleted as well stays deleted.
  if (since != trim_white_space(git.local({"rev-parse", "--verify", "--end-of-options", std::string(local)}).out)) {
    // Needed only when the local base has moved on from the merge base; otherwise it holds every
    // candidate by definition. Literal pathspecs make git take each path as spelled, wildcard
    // characters included.
    std::vector<std::string> listing = {"--literal-pathspecs", "ls-tree",          "-r", "-z", "--name-only",
                                        "--end-of-options",    std::string(local), "--"};
    listing.insert(listing.end(), candidates.begin(), candidates.end());
    // If the listing fails, `held` is empty, all candidates drop out and nothing is put back.
    const std::vector<std::string> held = nul_paths(git.local(std::move(listing)));
    std::erase_if(candidates, [&](const std::string& path) { return !listed(held, path); });
    if (candidates.empty()) return taken;
  }
  const std::vector<std::string> deleted =
      deleted_by_project_commits(git, std::string(local) + ".." + std::string(incoming));
  // If .korvane/a.json went in a commit of its own and .korvane/b.json in one that also changed
  // src/x.cpp, only b.json is taken.
  for (std::string& path : candidates) {
    if (!listed(deleted, path)) taken.push_back(std::move(path));
  }
  return taken;
}

// The result has `incoming` as its sole parent, so a branch standing there can fast-forward to it.
// None is returned for an empty list, when the private index can't be created, or when a git step
// fails.
std::optional<PutBack> commit_putting_back(const SyncGit& git, std::string_view local, std::string_view incoming,
                                           std::string_view base, const std::vector<std::string>& paths) {
  if (paths.empty()) return std::nullopt;
  auto index = worktree::PrivateIndex::create(git.root(), worktree::kPutBackIndex);
  if (!index) return std::nullopt;
  // Goes to read-tree, update-index and write-tree, the steps that use an index; without it they
  // would work on the checkout's own and disturb what is staged there.
  const auto env = std::vector<std::pair<std::string, std::string>>{index->env()};
  auto failed = [&](std::string_view step, const SyncGitRun& run) {
    // After a failed write-tree or commit-tree this is the second removal, so remove() has to bear
    // being called twice.
    index->remove();
    logging::log_warn(kOrchestratorTarget, "could not put back project files a pull request took away",
                      {{"step", step}, {"error", run.error_text()}});
    return std::nullopt;
  };
  const SyncGitRun read = git.local({"read-tree", "--end-of-options", std::string(incoming)}, env);
  if (!read.ok) return failed("read-tree", read);
  // Each file as the local base holds it, in the form update-index reads back.
  std::vector<std::string> entries = {"--literal-pathspecs", "ls-tree",          "-r", "-z",
                                      "--end-of-options",    std::string(local), "--"};
  entries.insert(entries.end(), paths.begin(), paths.end());
  const SyncGitRun held = git.local(std::move(entries));
  if (!held.ok) return failed("ls-tree", held);
  // Both sides use -z, so unusual file names pass through unquoted. The entries carry mode and
  // object id, so no file content is copied.
  const SyncGitRun added = git.local_fed({"update-index", "-z", "--index-info"}, held.out, env);
  if (!added.ok) return failed("update-index", added);
  const SyncGitRun tree = git.local({"write-tree"}, env);
  // The tree is now in the object store, and commit-tree needs no index.
  index->remove();
  if (!tree.ok) return failed("write-tree", tree);
  const std::string message = "chore(korvane): put back " + std::to_string(paths.size()) +
                              " project files a merged pull request took away from " + std::string(base);
  // commit-tree only creates the commit object: it runs no commit hooks and leaves the branches
  // alone.
  const SyncGitRun made =
      git.local({"commit-tree", std::string(trim_white_space(tree.out)), "-p", std::string(incoming), "-m", message});
  if (!made.ok) return failed("commit-tree", made);
  logging::log_info(kOrchestratorTarget, "put back project files a merged pull request took away",
                    {{"files", join_texts(paths, ", ")}});
  // The commit message gives just the number of files; the text returned beside the id adds their
  // paths.
  return PutBack{std::string(trim_white_space(made.out)), message + ": " + join_texts(paths, ", ")};
}

}  // namespace korvane::sync
