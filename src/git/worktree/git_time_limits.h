// How long a git child may run when its caller names no limit, and what a
// child stopped by its limit says. A git that runs the repository's hooks
// (commit, merge, checkout, worktree add, ref updates, index writes) gets a
// generous limit, since a hook may run a whole test suite; read-only plumbing a
// shorter one. Either way a hanging hook can no longer block its caller, or a
// lock the caller holds, for ever.
//
//   git_time_limits();                               // {120 s, 30 s} unless changed
//   ScopedGitTimeLimits quick({.hook_commands = 500ms, .plumbing = 500ms});   // tests
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::worktree {

struct GitTimeLimits {
  std::chrono::milliseconds hook_commands{120000};  // commands that may run a hook of the repository
  std::chrono::milliseconds plumbing{30000};        // everything else
};

// The limits in force for the whole process.
GitTimeLimits git_time_limits();
void set_git_time_limits(const GitTimeLimits& limits);

// Sets the process's limits for its lifetime, then puts the previous ones back.
class ScopedGitTimeLimits {
 public:
  explicit ScopedGitTimeLimits(const GitTimeLimits& limits);
  ~ScopedGitTimeLimits();
  ScopedGitTimeLimits(const ScopedGitTimeLimits&) = delete;
  ScopedGitTimeLimits& operator=(const ScopedGitTimeLimits&) = delete;

 private:
  GitTimeLimits previous_;
};

// The git command of an argument list ("commit" of {"-C", root, "commit", ...}):
// the first word after git's own options; empty when there is none.
std::string_view git_command_word(const std::vector<std::string>& args);

// The hooks `git <args>` may run, the likeliest to hang first; empty for plumbing.
std::vector<std::string_view> hooks_run_by(const std::vector<std::string>& args);

// The limit of `git <args>` when its caller gives none.
std::chrono::milliseconds default_git_time_limit(const std::vector<std::string>& args);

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
