// How the sync orchestrator runs git, and the small git questions its cycles
// share: how far the base branch is ahead of and behind origin, whether the
// local-only commits touch nothing but .korvane/, which hook stopped a command.
//
// Every command is `git -C <root> ...` through the one git runner, so it runs in
// a session of its own with stdin on /dev/null and LC_ALL=C.UTF-8 (the rules
// below match git's English texts). A command that may reach the remote (fetch,
// push) also gets GIT_TERMINAL_PROMPT=0 and the remote limit, past which its
// whole process group is killed: a stalled connection or a credential prompt
// can never hold the sync lock for longer than that.
//
//   SyncGit git{root, timing};
//   SyncGitRun fetched = git.remote({"fetch", "origin", base});
//   if (fetched.spawn_error) ... "fetch spawn failed: " + *fetched.spawn_error
//   else if (!fetched.ok) ... "fetch failed: " + fetched.err
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/worktree/git_time_limits.h"
#include "git/worktree/timed_git.h"

namespace korvane::sync {

// The limits of the loop's git work; tests shorten them.
struct SyncTiming {
  // A fetch or push; a time-out reads as a failure "git <command> timed out after <n>s".
  std::chrono::milliseconds remote_limit = worktree::kRemoteGitTimeLimit;
  // How long a cycle waits for the project's sync lock before it goes on without it.
  std::chrono::milliseconds lock_wait{10000};
  platform::LimitClock limit_clock;  // what `remote_limit` counts on
  // The default limits of a local command: the services' of the loop's state.
  worktree::GivenGitTimeLimits local_limits;
};

// One git command's ending as the sync code reads it.
struct SyncGitRun {
  std::optional<std::string> spawn_error;  // git could not be started (or ran past a local limit)
  bool ok = false;                         // exit code 0
  std::string out;                         // stdout, decoded leniently, not trimmed
  std::string err;                         // stderr, decoded leniently and trimmed (or the time-out text)

  bool started() const { return !spawn_error; }
  // The error text a step reports: the spawn error or git's stderr.
  const std::string& error_text() const { return spawn_error ? *spawn_error : err; }
};

class SyncGit {
 public:
  SyncGit(std::filesystem::path root, SyncTiming timing) : root_(std::move(root)), timing_(timing) {}

  // A local command (its default limit is the runner's).
  SyncGitRun local(std::vector<std::string> args) const;
  // A local command with variables added to its environment (a private index).
  SyncGitRun local(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env) const;
  // A local command that reads `input` on its stdin (a list of revisions or index entries).
  SyncGitRun local_fed(std::vector<std::string> args, std::string input,
                       std::vector<std::pair<std::string, std::string>> env = {}) const;
  // A command that may reach the remote: no prompt, the remote limit.
  SyncGitRun remote(std::vector<std::string> args) const;

  const std::filesystem::path& root() const { return root_; }
  const SyncTiming& timing() const { return timing_; }

 private:
  SyncGitRun run_local(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env,
                       std::optional<std::string> input) const;

  std::filesystem::path root_;
  SyncTiming timing_;
};

// "refs/heads/<b>:refs/heads/<b>": the push and fetch refspec of the base
// branch, written out in full so a branch name can never turn it into a forced
// update or another ref.
std::string base_refspec(std::string_view base);

// "+refs/heads/<b>:refs/remotes/origin/<b>": the fetch that refreshes origin/<b>
// only. Forced as a clone's own refspec is: the tracking ref mirrors the remote
// even after someone rewrote its base branch, so the recount sees the rewrite
// (and auto-heal can merge it) instead of every fetch being refused for good.
std::string base_tracking_refspec(std::string_view base);

// A base branch the cycles may use (worktree::validate_base_branch accepts it).
bool is_usable_base_branch(const std::filesystem::path& root, std::string_view base,
                           const worktree::GitTimeLimits& limits);

// (ahead, behind) of <base> against origin/<base>; a count that git cannot give is 0.
std::pair<std::uint32_t, std::uint32_t> count_ahead_behind(const SyncGit& git, std::string_view base);

// True when the files the local base changed since its merge base with
// origin/<base> all lie under .korvane/ (and there is at least one).
bool is_korvane_only_ahead(const SyncGit& git, std::string_view base);

struct HookFailure {
  std::string hook;    // "pre-commit", …, or "git hook"
  std::string output;  // the trimmed text
};

// The hook an error text names (ASCII case ignored), "git hook" for any other
// mention of a hook; none for a blank text or one without a hook.
std::optional<HookFailure> detect_git_hook_failure(std::string_view text);

// "2026-01-02T03:04:05Z": the time text of every sync outcome.
std::string utc_now_rfc3339();

// The checkout's branch (`git symbolic-ref --short -q HEAD`); none when
// detached, when git fails, or when it prints nothing.
std::optional<std::string> symbolic_head_branch(const std::filesystem::path& root,
                                                const worktree::GitTimeLimits& limits);

}  // namespace korvane::sync
