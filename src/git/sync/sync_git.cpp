// The sync orchestrator's git runner and its shared git questions.
#include "git/sync/sync_git.h"

#include <charconv>

#include "base/ascii_case.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "git/worktree/base_branch.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::sync {
namespace {

// Prefixes each git command with "-C <root>" and folds its ending into one SyncGitRun, from which
// the branch questions further down are answered. Both forms of local and local_fed meet in
// run_local, remote has its own runner with the remote limit, and both paths end in reading. The
// questions turn a failed command into a plain value (0, false or none), so a caller that must
// tell a failure from a real zero has to look at a SyncGitRun itself. The calls share nothing but
// the root and timing the SyncGit was built with.
std::vector<std::string> with_root(const std::filesystem::path& root, std::vector<std::string> args) {
  args.insert(args.begin(), {"-C", root.string()});
  return args;
}

// The order of the checks decides which fields mean anything: without an output only spawn_error
// is set, and after a time-out `ok` stays false and `err` holds the time-out text in place of what
// git printed. `command` and `limit` serve that text alone.
SyncGitRun reading(const Result<worktree::GitOutput>& output, std::string_view command,
                   std::chrono::milliseconds limit) {
  SyncGitRun run;
  if (!output) {
    run.spawn_error = output.error();
    return run;
  }
  if (output->timed_out()) {
    run.err = worktree::remote_git_timeout_text(command, limit);
    return run;
  }
  run.ok = output->ok();
  run.out = sanitize_utf8(output->out_bytes());
  run.err = output->err();
  return run;
}

// The whole trimmed text must be one number that fits 32 bits: "12\n" gives 12, while "12 x", "-3"
// and 4294967296 give 0. The trim is needed because git ends the count with a newline, which
// from_chars would leave unread.
std::uint32_t count_of(const SyncGitRun& run) {
  if (!run.ok) return 0;
  const std::string_view text = trim_white_space(run.out);
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

}  // namespace

SyncGitRun SyncGit::local(std::vector<std::string> args) const { return local(std::move(args), {}); }

SyncGitRun SyncGit::local(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env) const {
  return run_local(std::move(args), std::move(env), std::nullopt);
}

SyncGitRun SyncGit::local_fed(std::vector<std::string> args, std::string input,
                              std::vector<std::pair<std::string, std::string>> env) const {
  return run_local(std::move(args), std::move(env), std::move(input));
}

SyncGitRun SyncGit::run_local(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env,
                              std::optional<std::string> input) const {
  // Copied before with_root takes the arguments: afterwards the first one is "-C", and the
  // time-out text would no longer name the git command.
  const std::string command(args.empty() ? std::string_view() : std::string_view(args.front()));
  auto full = with_root(root_, std::move(args));
  // Worked out here because `full` is moved into the call below; the same local_limits go to both,
  // and this value is only for the time-out text.
  const auto limit = worktree::default_git_time_limit(full, timing_.local_limits);
  return reading(worktree::run_git_call({.folder = {},
                                         .args = std::move(full),
                                         .env = std::move(env),
                                         .input = std::move(input),
                                         .limits = timing_.local_limits}),
                 command, limit);
}

SyncGitRun SyncGit::remote(std::vector<std::string> args) const {
  // Needs a statement of its own: the arguments of the call below are evaluated in no fixed order,
  // and one of them moves `args` away.
  const std::string command(args.empty() ? std::string_view() : std::string_view(args.front()));
  return reading(worktree::run_remote_git({.folder = {},
                                           .args = with_root(root_, std::move(args)),
                                           .limits = timing_.local_limits,  // unread: the remote limit is named
                                           .limit_clock = timing_.limit_clock},
                                          timing_.remote_limit),
                 command, timing_.remote_limit);
}

std::string base_refspec(std::string_view base) {
  const std::string ref = "refs/heads/" + std::string(base);
  return ref + ":" + ref;
}

std::string base_tracking_refspec(std::string_view base) {
  return "+refs/heads/" + std::string(base) + ":refs/remotes/origin/" + std::string(base);
}

bool is_usable_base_branch(const std::filesystem::path& root, std::string_view base,
                           const worktree::GitTimeLimits& limits) {
  return worktree::validate_base_branch(root, base, limits).has_value();
}

// Compares local refs only, so the counts are as fresh as the last fetch. With 2 commits of its
// own and 3 on origin since they parted, the result is {2, 3}. A missing tracking ref makes both
// commands fail and gives {0, 0}, the same as a branch in step with origin.
std::pair<std::uint32_t, std::uint32_t> count_ahead_behind(const SyncGit& git, std::string_view base) {
  const std::string local = "refs/heads/" + std::string(base);
  const std::string remote = "refs/remotes/origin/" + std::string(base);
  const std::uint32_t ahead = count_of(git.local({"rev-list", "--count", remote + ".." + local, "--"}));
  const std::uint32_t behind = count_of(git.local({"rev-list", "--count", local + ".." + remote, "--"}));
  return {ahead, behind};
}

bool is_korvane_only_ahead(const SyncGit& git, std::string_view base) {
  // Three dots compare the local base with the merge base, so files changed on origin's side alone
  // don't count; two dots would list those as well.
  const std::string range = "refs/remotes/origin/" + std::string(base) + "...refs/heads/" + std::string(base);
  const SyncGitRun diff = git.local({"diff", "--name-only", range, "--"});
  if (!diff.ok) return false;
  bool any = false;
  std::string_view rest = diff.out;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = trim_white_space(rest.substr(0, end));
    // A last line without a newline was taken whole by substr(0, npos); emptying `rest` then ends
    // the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    // One file elsewhere settles it. The slash belongs to the test: ".korvane-notes" is not inside
    // the folder.
    if (!line.starts_with(".korvane/")) return false;
    any = true;
  }
  // An empty diff gives false, for example when the local commits cancel each other out.
  return any;
}

// The search runs on a lowered copy, while `output` keeps the text's own case. The list's order
// decides, not the position in the text: one that mentions commit-msg first and pre-commit later
// is reported as "pre-commit".
std::optional<HookFailure> detect_git_hook_failure(std::string_view text) {
  const std::string trimmed(trim_white_space(text));
  if (trimmed.empty()) return std::nullopt;
  const std::string lower = ascii_lower(trimmed);
  // A text naming prepare-commit-msg also contains commit-msg: the longer names come first.
  for (std::string_view hook : {"prepare-commit-msg", "pre-merge-commit", "pre-commit", "commit-msg", "post-commit",
                                "pre-push", "pre-rebase"}) {
    if (lower.find(hook) != std::string::npos) return HookFailure{std::string(hook), trimmed};
  }
  if (lower.find("hook") != std::string::npos) return HookFailure{"git hook", trimmed};
  return std::nullopt;
}

std::string utc_now_rfc3339() { return now_iso8601(); }

std::optional<std::string> symbolic_head_branch(const std::filesystem::path& root,
                                                const worktree::GitTimeLimits& limits) {
  // Only local_limits is given because a local command uses no other member of the timing. A
  // branch that has no commit yet is still named, since symbolic-ref reads where HEAD points
  // without resolving it to a commit.
  const SyncGitRun head = SyncGit(root, {.local_limits = limits}).local({"symbolic-ref", "--short", "-q", "HEAD"});
  if (!head.ok) return std::nullopt;
  std::string branch(trim_white_space(head.out));
  if (branch.empty()) return std::nullopt;
  return branch;
}

}  // namespace korvane::sync
