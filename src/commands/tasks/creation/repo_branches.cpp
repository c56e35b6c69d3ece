// Listing and ordering the repository's branch names.
#include "commands/tasks/creation/repo_branches.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "base/utf8.h"
#include "worktree/git_runner.h"

namespace korvane::creation {
namespace {

std::optional<std::size_t> preference_rank(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kPreferred{"main", "master", "development", "develop",
                                                               "dev",  "trunk",  "release"};
  for (std::size_t i = 0; i < kPreferred.size(); ++i) {
    if (kPreferred[i] == name) return i;
  }
  return std::nullopt;
}

}  // namespace

std::strong_ordering branch_preference_order(std::string_view a, std::string_view b) {
  const auto rank_a = preference_rank(a);
  const auto rank_b = preference_rank(b);
  if (rank_a && rank_b) return *rank_a <=> *rank_b;
  if (rank_a) return std::strong_ordering::less;
  if (rank_b) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::vector<std::string> list_repo_branches(const std::filesystem::path& root) {
  auto output = worktree::run_git_call(
      {.folder = root,
       .args = {"for-each-ref", "--format=%(refname)", "refs/heads", "refs/remotes/origin"}});
  if (!output || !output->ok()) return {};
  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  std::string_view rest = output->out_bytes();
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string line = sanitize_utf8(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Full names, stripped here: the short form of origin's HEAD is the bare "origin".
    std::string_view name = trim_white_space(line);
    for (std::string_view prefix : {std::string_view("refs/heads/"), std::string_view("refs/remotes/origin/")}) {
      if (name.starts_with(prefix)) {
        name.remove_prefix(prefix.size());
        break;
      }
    }
    if (name.empty() || name == "HEAD") continue;
    if (!seen.emplace(name).second) continue;
    names.emplace_back(name);
  }
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return branch_preference_order(a, b) < 0;
  });
  return names;
}

}  // namespace korvane::creation
