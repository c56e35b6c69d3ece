// format_git_attempts.
#include "git/worktree/git_attempts.h"

namespace korvane::worktree {

// Keeps the order of the attempts and inserts stderr text as it is: attempt 2 with exit code 128
// and no stderr gives "#2 exit=128 stderr=<empty>".
std::string format_git_attempts(const std::vector<GitAttempt>& attempts) {
  if (attempts.empty()) return "none";
  std::string text;
  for (const GitAttempt& attempt : attempts) {
    if (!text.empty()) text += " | ";
    text += "#" + std::to_string(attempt.number) + " exit=";
    text += attempt.exit_code ? std::to_string(*attempt.exit_code) : "signal";
    text += " stderr=";
    text += attempt.stderr_text.empty() ? "<empty>" : attempt.stderr_text;
  }
  return text;
}

}  // namespace korvane::worktree
