// The readiness checks' commands that may wait on the network (ls-remote, the
// push dry run, gh auth status): bounded, never prompting, and read as one of
// four outcomes.
#pragma once

#include <chrono>
#include <string>

#include "base/result.h"
#include "platform/process.h"
#include "git/worktree/git_runner.h"

namespace korvane::readiness {

struct TimedRunOutcome {
  enum class Kind {
    succeeded,    // exit code 0 within the limit
    failed,       // any other ending within the limit
    timed_out,    // the limit passed; the child's process group was killed
    not_started,  // could not be spawned or waited for
  };
  Kind kind = Kind::not_started;
  std::string error_text;  // failed: standard error, decoded and trimmed
};

// A git call through worktree::run_remote_git: GIT_TERMINAL_PROMPT=0, no
// terminal, no input, and `limit`, past which git, ssh and any credential
// helper are killed together, so nothing is left running behind the caller.
TimedRunOutcome run_git_with_timeout(worktree::GitCall call, std::chrono::milliseconds limit);

// Any other program under the same terms (GIT_TERMINAL_PROMPT=0 added, stdin
// on /dev/null, the process group killed at `limit`).
TimedRunOutcome run_process_with_timeout(platform::ProcessCommand command, std::chrono::milliseconds limit);

// How a finished run reads as an outcome.
TimedRunOutcome timed_run_outcome(const Result<platform::ProcessResult>& run);

}  // namespace korvane::readiness
