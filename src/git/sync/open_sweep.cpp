// open_sweep_commits: git ls-files tells a tracked project folder from a new one,
// git status lists the tracked one's changes.
#include "git/sync/open_sweep.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "base/logging/log.h"
#include "git/sync/tree_status.h"
#include "git/worktree/git_runner.h"

namespace korvane::sync {
namespace {

// The open-sweep's lines belong to the project-opening commands.
constexpr std::string_view kSweepTarget = "korvane_lib::commands::tasks";

}  // namespace

std::vector<CommitArtifacts> open_sweep_commits(const std::filesystem::path& root,
                                                const worktree::GitTimeLimits& limits) {
  std::error_code ec;
  if (!std::filesystem::is_directory(root / ".korvane", ec)) return {};
  auto listed = worktree::run_git_call(
      {.folder = {}, .args = {"-C", root.string(), "ls-files", "--", ".korvane/"}, .limits = limits});
  if (!listed) {
    logging::log_debug(kSweepTarget, "open-sweep: git ls-files spawn failed; skipping", {{"error", listed.error()}});
    return {};
  }
  if (!listed->ok()) {
    logging::log_debug(kSweepTarget, "open-sweep: git ls-files failed; skipping", {{"stderr", listed->err()}});
    return {};
  }
  if (listed->out_bytes().empty()) return {CommitArtifacts{ScaffoldScope{}, "baseline", {".korvane"}}};
  std::vector<CommitArtifacts> commits;
  for (auto& change : korvane_tree_status(root, limits)) commits.push_back(commit_request_of(std::move(change)));
  return commits;
}

}  // namespace korvane::sync
