// commit_tree and tree_with_korvane_of.
#include "git/worktree/metadata_commit.h"

#include <system_error>

#include "base/io_error.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/private_index.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

// Builds commits and trees straight in the object store, with every git run going through
// run_git_call. The tree builder first asks what kind of .korvane the source commit has, then
// fills a private index from the merged tree, swaps the .korvane entries there and writes the
// result out as a new tree. Its id can then be handed to commit_tree, which wraps a tree in a
// commit. Neither step moves a ref, so a new object stays unreferenced until a caller points a
// branch at it.
Result<std::string> commit_tree(const fs::path& folder, std::string_view tree, const std::vector<std::string>& parents,
                                std::string_view message, const GitTimeLimits& limits) {
  GitCall call{.folder = folder, .args = {"commit-tree", std::string(tree)}, .limits = limits};
  // Parents keep the order given: {a, b} becomes `-p a -p b`, which makes a the first parent.
  for (const auto& parent : parents) {
    call.args.push_back("-p");
    call.args.push_back(parent);
  }
  // With no -m or -F argument, commit-tree reads the message from stdin.
  call.input = std::string(message);
  auto output = run_git_call(call);
  if (!output) return fail("Failed to spawn git commit-tree: " + output.error());
  // Git's own failure is reported ahead of a stdin error, since a git that exits early can also
  // break the pipe.
  if (!output->ok()) return fail("git commit-tree failed: " + output->err());
  if (output->process.stdin_error != 0) {
    return fail("Failed to write commit-tree stdin: " + io_error_text(output->process.stdin_error));
  }
  return output->out();
}

// Without -r, ls-tree prints the .korvane entry itself and not its contents, so the mode at the
// start of one line decides the answer.
Result<bool> korvane_folder_in_commit(const fs::path& folder, std::string_view commit, const GitTimeLimits& limits) {
  auto listed = run_git_call({.folder = folder,
                              .args = {"ls-tree", "--end-of-options", std::string(commit), "--", ".korvane"},
                              .limits = limits});
  if (!listed) return fail("Failed to invoke git ls-tree " + std::string(commit) + ": " + listed.error());
  if (!listed->ok()) return fail("git ls-tree " + std::string(commit) + " failed: " + listed->err());
  // "<mode> <type> <object>\t.korvane", or nothing when the commit has no .korvane.
  const std::string entry = listed->out();
  if (entry.empty()) return false;
  if (entry.starts_with("040000 tree ")) return true;
  // Stays "a file" for both regular modes, 100644 and 100755.
  std::string_view what = "a file";
  if (entry.starts_with("120000 ")) what = "a symbolic link";
  if (entry.starts_with("160000 ")) what = "a submodule";
  return fail(".korvane in commit " + std::string(commit) + " is " + std::string(what) +
              ", not a folder: korvane keeps the project's tasks in a .korvane folder and cannot merge them "
              "into or out of anything else. Replace it with the .korvane folder on that branch.");
}

Result<std::string> tree_with_korvane_of(const fs::path& folder, std::string_view merged_tree, std::string_view source,
                                         const GitTimeLimits& limits) {
  // Asked before the index exists, so an unusable .korvane in the source ends the call with
  // nothing created.
  const bool source_has_folder = KORVANE_TRY(korvane_folder_in_commit(folder, source, limits));
  const PrivateIndex index = KORVANE_TRY(PrivateIndex::create(folder, kSyncMergeIndex));
  auto with_index = [&](std::vector<std::string> args) {
    return run_git_call({.folder = folder, .args = std::move(args), .env = {index.env()}, .limits = limits});
  };

  auto read = with_index({"read-tree", std::string(merged_tree)});
  if (!read) return fail("Failed to invoke git read-tree on merged tree: " + read.error());
  if (!read->ok()) {
    index.remove();
    return fail("git read-tree " + std::string(merged_tree) + " failed: " + read->err());
  }

  // -z gives the names raw; without it git quotes unusual ones, and update-index would not find
  // them.
  auto listed = with_index({"ls-files", "-z", "--", ".korvane"});
  if (!listed) return fail("Failed to invoke git ls-files on temp index: " + listed.error());
  if (listed->ok()) {
    const std::vector<std::string> paths = split_nul(listed->out_bytes());
    if (!paths.empty()) {
      // --force-remove drops the entries even where the files exist on disk. The paths travel on
      // stdin, so their number is not bound by the command line's length.
      auto removed = run_git_call({.folder = folder,
                                   .args = {"update-index", "-z", "--force-remove", "--stdin"},
                                   .env = {index.env()},
                                   .input = nul_terminated(paths),
                                   .limits = limits});
      if (!removed) return fail("Failed to spawn git update-index --force-remove: " + removed.error());
      if (!removed->ok()) {
        index.remove();
        return fail("git update-index --force-remove failed in temp index: " + removed->err());
      }
    }
  }

  const std::string spec = std::string(source) + ":.korvane";
  if (source_has_folder) {
    // read-tree --prefix refuses to overwrite entries already in the index, which is why the old
    // .korvane entries have to go first.
    auto prefixed = with_index({"read-tree", "--prefix=.korvane/", spec});
    if (!prefixed) return fail("Failed to invoke git read-tree --prefix=.korvane/: " + prefixed.error());
    if (!prefixed->ok()) {
      index.remove();
      return fail("git read-tree --prefix=.korvane/ " + spec + " failed: " + prefixed->err());
    }
  }

  auto written = with_index({"write-tree"});
  if (!written) return fail("Failed to invoke git write-tree: " + written.error());
  // The index can go before the exit code is looked at: a tree that was written lives in the
  // object store.
  index.remove();
  if (!written->ok()) return fail("git write-tree failed: " + written->err());
  return written->out();
}

}  // namespace korvane::worktree
