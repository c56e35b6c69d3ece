// validate_base_branch.
#include "git/worktree/base_branch.h"

#include <string>

#include "base/utf8.h"
#include "git/worktree/git_runner.h"

namespace korvane::worktree {

Result<void> validate_base_branch(const std::filesystem::path& folder, std::string_view name,
                                  const GitTimeLimits& limits) {
  // Only the messages use the cleaned text; git and the comparison below get the name's own bytes.
  const std::string quoted = "\"" + sanitize_utf8(name) + "\"";
  // Must come before the next check, since front() on an empty view is undefined.
  if (name.empty()) return fail("Invalid base branch name: the name is empty");
  if (name.front() == '-') return fail("Invalid base branch name: " + quoted + " starts with \"-\"");
  auto output =
      run_git_call({.folder = folder, .args = {"check-ref-format", "--branch", std::string(name)}, .limits = limits});
  if (!output) return fail("Failed to invoke git check-ref-format: " + output.error());
  // git prints the name it resolved, so "@{-1}" may come back as "main" and is refused although
  // git succeeded.
  if (!output->ok() || output->out() != name) {
    return fail("Invalid base branch name: " + quoted + " is not a valid branch name");
  }
  return {};
}

}  // namespace korvane::worktree
