// Failed git attempts rendered for one log field.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane::worktree {

struct GitAttempt {
  unsigned number = 0;
  std::optional<int> exit_code;  // none: ended by a signal
  std::string stderr_text;
};

// "none" for no attempts; otherwise "#{number} exit={code|signal} stderr={text|<empty>}"
// per attempt, joined with " | ".
std::string format_git_attempts(const std::vector<GitAttempt>& attempts);

}  // namespace korvane::worktree
