// run_remote_git and its time-out text.
#include "git/worktree/timed_git.h"

namespace korvane::worktree {

// The call is taken by value, so these overrides leave the caller's own copy untouched.
Result<GitOutput> run_remote_git(GitCall call, std::chrono::milliseconds limit) {
  call.env.emplace_back("GIT_TERMINAL_PROMPT", "0");
  call.input.reset();
  call.time_limit = limit;
  call.contained = true;
  return run_git_call(call);
}

std::string remote_git_timeout_text(std::string_view what, std::chrono::milliseconds limit) {
  // Whole seconds, rounded down: 30000 ms reads 30s, 1500 ms reads 1s.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return "git " + std::string(what) + " timed out after " + std::to_string(seconds) + "s";
}

}  // namespace korvane::worktree
