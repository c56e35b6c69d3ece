// Checking a new task's base-branch override.
#include "commands/tasks/creation/base_branch_override.h"

#include <algorithm>

#include "base/utf8.h"
#include "git/worktree/base_branch.h"

namespace korvane::creation {

Result<std::optional<std::string>> validate_base_branch_override(const std::optional<std::string>& override_text,
                                                                 const std::vector<std::string>& branches,
                                                                 const std::filesystem::path& git_folder,
                                                                 const worktree::GitTimeLimits& limits) {
  if (!override_text) return std::optional<std::string>();
  const std::string name(trim_white_space(sanitize_utf8(*override_text)));
  if (name.empty()) return std::optional<std::string>();
  if (!branches.empty() && std::find(branches.begin(), branches.end(), name) == branches.end()) {
    return fail("\"" + name + "\" is not a branch in this repo. Pick an existing branch.");
  }
  // The override is stored in state.json and handed to git as a revision later, so an
  // empty branch list (no project, git failing) must not let an option through.
  KORVANE_TRY(worktree::validate_base_branch(git_folder, name, limits));
  return std::optional<std::string>(name);
}

}  // namespace korvane::creation
