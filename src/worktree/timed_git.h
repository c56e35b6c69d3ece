// git commands that may wait on the network, run with a time limit and no prompts.
#pragma once

#include <chrono>
#include <string>

#include "worktree/git_runner.h"

namespace korvane::worktree {

struct TimedRunOutcome {
  enum class Kind { succeeded, failed, timed_out, not_started };
  Kind kind = Kind::not_started;
  std::string stderr_text;  // failed: git's stderr, decoded and trimmed
};

// Runs the prepared call with GIT_TERMINAL_PROMPT=0 added, capturing both
// streams. When `limit` passes, git's whole process group is killed and reaped
// (nothing is left running) and the outcome is timed_out; a git that cannot be
// started or waited for is not_started. Never fails otherwise. Also known as
// `git_version_probe`'s runner and `run_git_with_timeout`.
TimedRunOutcome run_git_with_time_limit(GitCall call, std::chrono::milliseconds limit);

}  // namespace korvane::worktree
