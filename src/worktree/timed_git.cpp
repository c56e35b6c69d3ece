// run_git_with_time_limit.
#include "worktree/timed_git.h"

namespace korvane::worktree {

// Adds the no-prompt variable and the limit to a prepared git call, runs it and sorts the result.
// The timeout is tested first, so it is not reported as an ordinary failure.
TimedRunOutcome run_git_with_time_limit(GitCall call, std::chrono::milliseconds limit) {
  call.env.emplace_back("GIT_TERMINAL_PROMPT", "0");
  call.time_limit = limit;
  auto output = run_git_call(call);
  if (!output) return {TimedRunOutcome::Kind::not_started, {}};
  if (output->timed_out()) return {TimedRunOutcome::Kind::timed_out, {}};
  if (output->ok()) return {TimedRunOutcome::Kind::succeeded, {}};
  return {TimedRunOutcome::Kind::failed, output->err()};
}

}  // namespace korvane::worktree
