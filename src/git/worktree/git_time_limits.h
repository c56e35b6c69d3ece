// How long a git child may run when its caller names no limit, and what a
// child stopped by its limit says. A git that runs the repository's hooks
// (commit, merge, checkout, worktree add, ref updates, index writes) gets a
// generous limit, since a hook may run a whole test suite; read-only plumbing a
// shorter one. Either way a hanging hook can no longer block its caller, or a
// lock the caller holds, for ever.
//
// The limits are a value of the services (app_services::Services::git_time_limits)
// that every caller passes down: no function that runs git defaults them, so a
// caller that forgets its state's limits does not compile, and a caller without
// a state spells GitTimeLimits{} where a reader sees it.
//
//   default_git_time_limit({"commit", "-m", "x"}, GitTimeLimits{});       // 120 s
//   default_git_time_limit({"diff"}, state.services()->git_time_limits);  // a test's short one
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "store/app_services/timings.h"

namespace korvane::worktree {

using app_services::GitTimeLimits;

// The limits a record of a git call holds. It has no default, so a record
// built without its caller's limits does not compile.
struct GivenGitTimeLimits : GitTimeLimits {
  // Implicit, so a call site reads `.limits = state.services()->git_time_limits`.
  GivenGitTimeLimits(const GitTimeLimits& limits) : GitTimeLimits(limits) {}
};

// The git command of an argument list ("commit" of {"-C", root, "commit", ...}):
// the first word after git's own options; empty when there is none.
std::string_view git_command_word(const std::vector<std::string>& args);

// The hooks `git <args>` may run, the likeliest to hang first; empty for plumbing.
std::vector<std::string_view> hooks_run_by(const std::vector<std::string>& args);

// The limit of `git <args>` when its caller gives none: the hook commands' or the plumbing's of `limits`.
std::chrono::milliseconds default_git_time_limit(const std::vector<std::string>& args, const GitTimeLimits& limits);

// The hook of the repository among the command lines of a stopped git's
// process group (a known hook name started from a path); empty when none is.
std::string hook_among(const std::vector<std::vector<std::string>>& command_lines);

// "git commit timed out after 120 s (a hook of the repository may hang: pre-commit)":
// the hook that was running when the limit passed when it could be seen, else
// the hooks the command runs, else (plumbing) no hook at all.
std::string git_timeout_text(const std::vector<std::string>& args, std::chrono::milliseconds limit,
                             const std::vector<std::vector<std::string>>& group_at_time_limit);

// "120 s", "1.5 s": a limit as a time-out text names it.
std::string limit_seconds_text(std::chrono::milliseconds limit);

}  // namespace korvane::worktree
