// The one way this program runs git: a child process of the git on PATH, its
// output captured, its texts decoded, its failures turned into product texts.
//
// Every git child:
// - gets `-c core.quotePath=false` before its arguments, so listed paths come
//   out as raw UTF-8 instead of octal escapes;
// - runs with LC_ALL=C.UTF-8 and without LANGUAGE, because callers match git's
//   messages ("already exists", "usage: git merge-tree") on their English text;
// - runs in a session of its own with no terminal (platform/process.h), so it
//   can never wait on the builder's terminal for a prompt;
// - gets empty stdin unless `input` is given (NUL-terminated path lists, commit
//   messages);
// - has a time limit: its caller's, else the default of its command under the
//   call's `limits` (git/worktree/git_time_limits.h), generous for a command
//   that runs the repository's hooks. Past it git's
//   whole process group, hooks with it, is stopped; without a limit of the
//   caller's own that is an error: "git commit timed out after 120 s (a hook of
//   the repository may hang: pre-commit)".
// A call that may reach a remote (fetch, push, ls-remote, pull, remote show)
// goes through run_remote_git (git/worktree/timed_git.h), which bounds it.
//
//   auto id = run_git(repo, {"rev-parse", "HEAD"}, "git rev-parse");      // trimmed stdout
//   auto out = run_git_call({.folder = repo, .args = {"diff", "--quiet"}});
//   if (!out) ... "Failed to invoke git diff: " + out.error() ...
//   else if (out->code() == 1) ...
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"
#include "platform/process.h"

namespace korvane::worktree {

struct GitCall {
  std::filesystem::path folder;                          // working folder; empty: the caller's
  std::vector<std::string> args;                         // after "git -c core.quotePath=false"
  std::vector<std::pair<std::string, std::string>> env;  // added to the inherited environment
  std::optional<std::string> input;                      // stdin bytes; none: empty stdin
  // When it passes, git's process group is killed and reaped (timed_out()).
  // None: the default limit of the command, past which the call fails.
  std::optional<std::chrono::milliseconds> time_limit;
  // Where the default limit comes from: the services' limits of the state the
  // call is made for, or GitTimeLimits{} spelled by a caller without a state.
  // Given even when `time_limit` is: it has no default.
  GivenGitTimeLimits limits;
  // Under a reaper of its own (platform::ProcessCommand::contained): a git
  // over the network starts ssh and credential helpers.
  bool contained = false;
  platform::LimitClock limit_clock;  // what `time_limit` counts on
};

struct GitOutput {
  platform::ProcessResult process;

  // Exit code 0.
  bool ok() const { return process.success(); }
  // The exit code; none when git died of a signal or was stopped by the time limit.
  std::optional<int> code() const { return process.code(); }
  bool timed_out() const { return process.ending == platform::ProcessResult::Ending::timed_out; }
  // Decoded as UTF-8 with invalid sequences replaced, and trimmed.
  std::string out() const;
  std::string err() const;
  // Raw bytes, for NUL-separated output.
  const std::string& out_bytes() const { return process.out; }
};

// Runs git. The error is the system's reason when git could not be started or
// waited for, or the time-out text of a call stopped by its default limit
// (callers wrap it: "Failed to invoke {what}: {error}").
Result<GitOutput> run_git_call(const GitCall& call);

// git <args> in `folder` under the default limit of `limits`: the trimmed stdout
// on exit 0; "Failed to invoke {label}: {error}" when git cannot start or
// passes its limit; "{label} failed: {stderr}" otherwise.
Result<std::string> run_git(const std::filesystem::path& folder, std::vector<std::string> args, std::string_view label,
                            const GitTimeLimits& limits);

// The stdout of a call that exits 0, decoded as GitOutput::out(); none when git
// cannot start, fails or prints only white space.
std::optional<std::string> git_answer(const GitCall& call);

// As git_answer, but also none when stdout is not strict UTF-8.
std::optional<std::string> git_utf8_answer(const GitCall& call);

// UTF-8 with invalid sequences replaced (U+FFFD), surrounding white space trimmed.
std::string decode_git_text(std::string_view bytes);

// Each path followed by one NUL byte: the stdin form of `--stdin -z`.
std::string nul_terminated(const std::vector<std::string>& paths);

// The pieces of NUL-separated output (`ls-files -z`), empty pieces dropped, bytes kept.
std::vector<std::string> split_nul(std::string_view bytes);

// Test seam: while alive, git children started on this thread go through
// `launch` instead of straight to platform::run_process. Tests use it to make
// one chosen call fail to start, or to act between two steps of an operation
// (forward to platform::run_process for everything else).
class ScopedGitLaunch {
 public:
  using Launch = std::function<Result<platform::ProcessResult>(const platform::ProcessCommand&)>;
  explicit ScopedGitLaunch(Launch launch);
  ~ScopedGitLaunch();
  ScopedGitLaunch(const ScopedGitLaunch&) = delete;
  ScopedGitLaunch& operator=(const ScopedGitLaunch&) = delete;

 private:
  Launch launch_;
  const Launch* previous_;
};

}  // namespace korvane::worktree
