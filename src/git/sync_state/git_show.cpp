// git show through the one git runner: never a shell, no terminal, standard
// error dropped; the content is kept byte for byte (not trimmed).
#include "git/sync_state/git_show.h"

#include "base/utf8.h"
#include "git/worktree/git_runner.h"

namespace korvane::sync_state {

std::string git_show(const std::filesystem::path& folder, std::string_view revision_spec,
                     const worktree::GitTimeLimits& limits) {
  // A revision that starts with "-" must never be read as an option.
  auto result = worktree::run_git_call(
      {.args = {"-C", folder.string(), "show", "--end-of-options", std::string(revision_spec)}, .limits = limits});
  if (!result || !result->ok()) return {};
  return sanitize_utf8(result->out_bytes());
}

}  // namespace korvane::sync_state
