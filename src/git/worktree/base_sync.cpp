// sync_worktree_with_base, and the commits of pending work (sweep and keep).
#include "git/worktree/base_sync.h"

#include <limits>
#include <system_error>

#include "records/task_id/task_id.h"
#include "git/worktree/base_branch.h"
#include "git/worktree/base_merge.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/skip_worktree.h"
#include "git/worktree/timed_git.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

// The count of base commits the task branch lacks; none when it cannot be
// read as an unsigned 32-bit number.
std::optional<std::uint32_t> read_count(const GitOutput& output) {
  const std::optional<std::uint64_t> count = parse_git_count(output.out());
  if (!count || *count > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*count);
}

}  // namespace

Result<BaseSyncOutcome> sync_worktree_with_base(const fs::path& project_root, std::string_view task_id,
                                                const fs::path& worktree, std::string_view base_branch,
                                                const BaseSyncOptions& options) {
  KORVANE_TRY(validate_task_id(task_id));
  KORVANE_TRY(validate_base_branch(worktree, base_branch, options.limits));
  const std::string base(base_branch);
  const std::string range = "feature/" + std::string(task_id) + ".." + base;
  const GitCall count_call{
      .folder = worktree, .args = {"rev-list", "--count", "--end-of-options", range}, .limits = options.limits};

  // An up-to-date worktree costs one local count and no network.
  if (auto before = run_git_call(count_call); before && before->ok()) {
    const std::optional<std::uint32_t> count = read_count(*before);
    if (!count || *count == 0) return BaseSyncAlreadyUpToDate{};
  }

  // Before the lock: a fetch only moves remote-tracking refs, and a stalled
  // remote must never keep other syncs waiting. Offline, no remote, no
  // credentials: all harmless, the local base decides.
  (void)run_remote_git({.folder = worktree,
                        .args = {"fetch", "--end-of-options", "origin", base},
                        .limits = options.limits,
                        .limit_clock = options.fetch_limit_clock},
                       options.fetch_limit);

  // The root's lock file, not the one seen through the worktree's .korvane: while
  // a merge has that link stripped, the worktree's path names another file.
  auto guard = acquire_sync_lock(project_root.empty() ? worktree : project_root, options.lock_timing);
  if (!guard) {
    if (is_sync_lock_timeout(guard.error())) return BaseSyncConflict{guard.error()};
    print_sync_lock_fallback("", guard.error());
  }

  auto after = run_git_call(count_call);
  if (!after) return fail("Failed to invoke git rev-list after fetch: " + after.error());
  if (!after->ok()) return BaseSyncConflict{"rev-list after fetch failed: " + after->err()};
  const std::optional<std::uint32_t> count = read_count(*after);
  if (!count || *count == 0) return BaseSyncAlreadyUpToDate{};
  const std::string message = "sync(" + std::string(task_id) + "): pull in " + base;
  return merge_base_into_worktree(worktree, message, base, *count, options.limits);
}

std::string sweep_commit_message(std::string_view task_label, std::string_view stage) {
  return "chore(" + std::string(task_label) + "): sweep pending work on " + std::string(stage) + " approval";
}

Result<std::optional<std::string>> sweep_commit_pending_work(const fs::path& worktree, std::string_view task_label,
                                                             std::string_view stage, const GitTimeLimits& limits) {
  return commit_pending_work(worktree, {.message = sweep_commit_message(task_label, stage), .limits = limits});
}

Result<std::optional<std::string>> commit_pending_work(const fs::path& worktree, const PendingWorkCommit& commit) {
  std::error_code error;
  if (!fs::is_directory(worktree, error)) return std::nullopt;
  const std::string dir = worktree.string();

  // The worktree's own excludes keep .korvane out; without them the pathspec does.
  GitCall add{.folder = worktree, .args = {"add", "-A"}, .limits = commit.limits};
  if (!worktree_has_excludes(worktree, commit.limits)) add.args.insert(add.args.end(), {"--", ".", ":!.korvane"});
  auto added = run_git_call(add);
  if (!added) return fail("Failed to invoke git add -A: " + added.error());
  if (!added->ok()) return fail("git add -A failed in worktree " + dir + ": " + added->err());

  auto staged = run_git_call({.folder = worktree, .args = {"diff", "--cached", "--quiet"}, .limits = commit.limits});
  if (!staged) return fail("Failed to invoke git diff --cached: " + staged.error());
  if (staged->ok()) return std::nullopt;

  GitCall commit_call{.folder = worktree, .args = {"commit", "-m", commit.message}, .limits = commit.limits};
  if (!commit.run_hooks) commit_call.args.push_back("--no-verify");
  auto committed = run_git_call(commit_call);
  if (!committed) return fail("Failed to invoke git commit: " + committed.error());
  if (!committed->ok()) return fail("git commit failed in worktree " + dir + ": " + committed->err());

  auto short_id = run_git_call({.folder = worktree, .args = {"rev-parse", "--short", "HEAD"}, .limits = commit.limits});
  if (!short_id) return fail("Failed to invoke git rev-parse: " + short_id.error());
  if (!short_id->ok()) return fail("git rev-parse --short HEAD failed: " + short_id->err());
  return short_id->out();
}

}  // namespace korvane::worktree
