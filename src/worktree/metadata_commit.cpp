// commit_tree and tree_with_ours_korvane.
#include "worktree/metadata_commit.h"

#include "base/io_error.h"
#include "worktree/git_runner.h"
#include "worktree/private_index.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

// Builds commits and trees by running git plumbing commands and returning the text they print.
// commit_tree needs a single git process, while tree_with_ours_korvane edits an index: it loads
// the merged tree, drops the .korvane entries, reads that folder back in from ours and writes the
// result as a tree. Each of those index steps must carry the private index's environment, or git
// would work on the folder's own index.
Result<std::string> commit_tree(const fs::path& folder, std::string_view tree,
                                const std::vector<std::string>& parents, std::string_view message) {
  GitCall call{.folder = folder, .args = {"commit-tree", std::string(tree)}};
  // Git records parents in the order of the -p options, so the first entry becomes the first
  // parent.
  for (const auto& parent : parents) {
    call.args.push_back("-p");
    call.args.push_back(parent);
  }
  call.input = std::string(message);
  auto output = run_git_call(call);
  if (!output) return fail("Failed to spawn git commit-tree: " + output.error());
  if (!output->ok()) return fail("git commit-tree failed: " + output->err());
  // Git can exit well after receiving only part of its input, and the commit would then hold a cut
  // message, so its id is not returned.
  if (output->process.stdin_error != 0) {
    return fail("Failed to write commit-tree stdin: " + io_error_text(output->process.stdin_error));
  }
  return output->out();
}

Result<std::string> tree_with_ours_korvane(const fs::path& folder, std::string_view merged_tree,
                                           std::string_view ours) {
  const PrivateIndex index = KORVANE_TRY(PrivateIndex::create(folder, kSyncMergeIndex));
  auto with_index = [&](std::vector<std::string> args) {
    return run_git_call({.folder = folder, .args = std::move(args), .env = {index.env()}});
  };

  auto read = with_index({"read-tree", std::string(merged_tree)});
  if (!read) return fail("Failed to invoke git read-tree on merged tree: " + read.error());
  if (!read->ok()) {
    index.remove();
    return fail("git read-tree " + std::string(merged_tree) + " failed: " + read->err());
  }

  // NUL separators carry paths with line breaks or quotes unchanged from this listing to
  // update-index below.
  auto listed = with_index({"ls-files", "-z", "--", ".korvane"});
  if (!listed) return fail("Failed to invoke git ls-files on temp index: " + listed.error());
  if (listed->ok()) {
    const std::vector<std::string> paths = split_nul(listed->out_bytes());
    if (!paths.empty()) {
      // The old entries must go first: read-tree --prefix refuses to overwrite entries already in
      // the index, and files known only to the merged side would otherwise stay in the tree.
      auto removed = run_git_call({.folder = folder,
                                   .args = {"update-index", "-z", "--force-remove", "--stdin"},
                                   .env = {index.env()},
                                   .input = nul_terminated(paths)});
      if (!removed) return fail("Failed to spawn git update-index --force-remove: " + removed.error());
      if (!removed->ok()) {
        index.remove();
        return fail("git update-index --force-remove failed in temp index: " + removed->err());
      }
    }
  }

  const std::string spec = std::string(ours) + ":.korvane";
  auto has_folder = run_git_call({.folder = folder, .args = {"rev-parse", "--verify", "--quiet", spec}});
  if (!has_folder) return fail("Failed to invoke git rev-parse " + spec + ": " + has_folder.error());
  // A rev-parse that finds nothing means ours has no .korvane, and the tree is then written
  // without one.
  if (has_folder->ok()) {
    auto prefixed = with_index({"read-tree", "--prefix=.korvane/", spec});
    if (!prefixed) return fail("Failed to invoke git read-tree --prefix=.korvane/: " + prefixed.error());
    if (!prefixed->ok()) {
      index.remove();
      return fail("git read-tree --prefix=.korvane/ " + spec + " failed: " + prefixed->err());
    }
  }

  auto written = with_index({"write-tree"});
  if (!written) return fail("Failed to invoke git write-tree: " + written.error());
  // Removed before the exit status is looked at, so the index is gone whether write-tree succeeded
  // or was rejected.
  index.remove();
  if (!written->ok()) return fail("git write-tree failed: " + written->err());
  return written->out();
}

}  // namespace korvane::worktree
