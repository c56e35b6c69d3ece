// Change counts of a task worktree against its base branch.
#include "commands/tasks/worktree_queries/diff_stats.h"

#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "base/utf8.h"
#include "git/worktree/base_branch.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/task_worktree.h"

namespace korvane::commands {

namespace fs = std::filesystem;

// Turns git's one-line change summary into three numbers. active_task_diff_stats goes from the
// recorded state to a checked worktree and a validated base branch, runs git there and hands the
// output to parse_shortstat. Each failed step returns zeros, so a zero result can mean no changes
// as well as no answer.
DiffStats parse_shortstat(std::string_view text) {
  DiffStats stats;
  while (!text.empty()) {
    auto comma = text.find(',');
    std::string_view part = trim_white_space(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    // The count is what stands before the first space: " 10 insertions(+)" is trimmed and gives
    // "10".
    std::optional<std::uint64_t> count = worktree::parse_git_count(part.substr(0, part.find(' ')));
    // A count above the 32-bit range is skipped and stays 0, since the cast below would wrap it.
    if (!count || *count > std::numeric_limits<std::uint32_t>::max()) continue;
    auto value = static_cast<std::uint32_t>(*count);
    // The singular stem also matches "1 file changed", and likewise for the other two words.
    if (part.find("file") != std::string_view::npos) {
      stats.files_changed = value;
    } else if (part.find("insertion") != std::string_view::npos) {
      stats.lines_added = value;
    } else if (part.find("deletion") != std::string_view::npos) {
      stats.lines_removed = value;
    }
  }
  return stats;
}

DiffStats active_task_diff_stats(const fs::path& root, std::string_view task_id, const records::StateJson& state,
                                 const worktree::GitTimeLimits& limits) {
  if (!state.worktree_path || !state.worktree_base_branch || state.worktree_base_branch->empty()) return {};
  auto checked = worktree::checked_task_worktree(root, task_id, limits);
  if (!checked) return {};
  std::error_code error;
  if (!fs::is_directory(*checked, error)) return {};
  const std::string& base = *state.worktree_base_branch;
  if (!worktree::validate_base_branch(*checked, base, limits)) return {};
  // Three dots compare HEAD with its merge base, so later commits on the base branch and
  // uncommitted edits are not counted.
  auto out = worktree::run_git_call(
      {.folder = *checked, .args = {"diff", "--shortstat", "--end-of-options", base + "...HEAD"}, .limits = limits});
  if (!out || !out->ok()) return {};
  return parse_shortstat(out->out());
}

}  // namespace korvane::commands
