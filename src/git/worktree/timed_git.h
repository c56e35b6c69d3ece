// git commands that may reach a remote (fetch, push, ls-remote, pull, remote
// show): every one runs through run_remote_git, bounded and without prompts.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"
#include "git/worktree/git_runner.h"

namespace korvane::worktree {

// How long a git call that may reach a remote gets when its caller sets no limit of its own.
inline constexpr std::chrono::milliseconds kRemoteGitTimeLimit{30000};

// Runs a git call that may reach a remote: GIT_TERMINAL_PROMPT=0 added, no
// terminal (its own session, platform/process.h), standard input on /dev/null
// (any `input` is dropped: a credential helper or ssh must never read ours),
// and `limit`, past which git's whole process group (ssh and helpers with it)
// is killed and reaped and the output says timed_out(). Errors as run_git_call.
Result<GitOutput> run_remote_git(GitCall call, std::chrono::milliseconds limit = kRemoteGitTimeLimit);

// "git {what} timed out after {seconds}s": the text of a call stopped by its limit.
std::string remote_git_timeout_text(std::string_view what, std::chrono::milliseconds limit);

}  // namespace korvane::worktree
