// Listing and ordering the repository's branch names.
#include "commands/tasks/creation/repo_branches.h"

#include <algorithm>
#include <set>

#include "base/text_lines.h"
#include "base/utf8.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/repo_scans.h"

namespace korvane::creation {

// A failing git call gives an empty list and not an error, so a caller cannot tell it from a
// repository without branches.
std::vector<std::string> list_repo_branches(const std::filesystem::path& root, const worktree::GitTimeLimits& limits) {
  auto output =
      worktree::run_git_call({.folder = root,
                              .args = {"for-each-ref", "--format=%(refname)", "refs/heads", "refs/remotes/origin"},
                              .limits = limits});
  if (!output || !output->ok()) return {};
  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  for (std::string_view raw : split_lines(output->out_bytes())) {
    // The cleaned copy must outlive name, which is only a view into it. The name is copied into
    // seen and names before the next round.
    const std::string line = sanitize_utf8(raw);
    // Full names, stripped here: the short form of origin's HEAD is the bare "origin".
    std::string_view name = trim_white_space(line);
    // At most one prefix is removed: "refs/remotes/origin/feature/a" becomes "feature/a", and
    // slashes within the branch name stay.
    for (std::string_view prefix : {std::string_view("refs/heads/"), std::string_view("refs/remotes/origin/")}) {
      if (name.starts_with(prefix)) {
        name.remove_prefix(prefix.size());
        break;
      }
    }
    // The entry "refs/remotes/origin/HEAD" is a pointer to origin's default branch, not a branch
    // of its own.
    if (name.empty() || name == "HEAD") continue;
    // A branch that exists both locally and on origin is listed once: two refs for main give one
    // "main".
    if (!seen.emplace(name).second) continue;
    names.emplace_back(name);
  }
  // The stable sort keeps git's order for names that the comparison ranks as equal.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return worktree::branch_preference_order(a, b) < 0;
  });
  return names;
}

}  // namespace korvane::creation
