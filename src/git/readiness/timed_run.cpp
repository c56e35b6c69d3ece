// Bounded runs of the readiness checks' network commands.
#include "git/readiness/timed_run.h"

#include <utility>

#include "git/worktree/timed_git.h"

namespace korvane::readiness {

// Folds a git call or another program's run into one TimedRunOutcome; both runners end in
// timed_run_outcome, so every ending is read by the same rules.
TimedRunOutcome timed_run_outcome(const Result<platform::ProcessResult>& run) {
  using Kind = TimedRunOutcome::Kind;
  if (!run) return {Kind::not_started, {}};
  if (run->ending == platform::ProcessResult::Ending::timed_out) return {Kind::timed_out, {}};
  if (run->success()) return {Kind::succeeded, {}};
  return {Kind::failed, worktree::decode_git_text(run->err)};
}

TimedRunOutcome run_git_with_timeout(worktree::GitCall call, std::chrono::milliseconds limit) {
  auto out = worktree::run_remote_git(std::move(call), limit);
  // Carries only the error over, since the git result and the process result are different types.
  if (!out) return timed_run_outcome(fail(out.error()));
  return timed_run_outcome(out->process);
}

TimedRunOutcome run_process_with_timeout(platform::ProcessCommand command, std::chrono::milliseconds limit) {
  // Appended, so variables the caller set, such as GH_PROMPT_DISABLED, stay in place.
  command.env_set.emplace_back("GIT_TERMINAL_PROMPT", "0");
  command.stdin_bytes.reset();
  command.stdin_file.reset();
  command.time_limit = limit;
  return timed_run_outcome(platform::run_process(command));
}

}  // namespace korvane::readiness
