// Staleness counts and the sync-now body of a task worktree.
#include "pipeline/stage_pipeline/approval/worktree_staleness.h"

#include <limits>
#include <optional>
#include <system_error>

#include "pipeline/stage_pipeline/approval/worktree_sync_records.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "git/worktree/base_branch.h"
#include "git/worktree/base_sync.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/task_worktree.h"

namespace korvane::stage_pipeline {
namespace {

namespace fs = std::filesystem;

// Measures how far a task worktree and its base branch have moved apart, and syncs the two on
// demand. Both paths need a stored worktree path and base branch, then take the real folder from
// the worktree check, not from the stored path. They differ on trouble: the counts quietly fall
// back to zero, while the sync returns an error or a soft failure. These prefixes mark the
// messages that are reported as soft failures.
constexpr std::string_view kSoftFailurePrefixes[] = {
    "fetch failed:", "pre-sync index replay failed:", "post-sync index cleanup failed:", "merge failed:",
    "sync lock timeout:"};

bool is_soft_failure(std::string_view message) {
  for (auto prefix : kSoftFailurePrefixes) {
    if (message.starts_with(prefix)) return true;
  }
  return false;
}

// "fetch failed: no network" arrives as a conflict outcome but is answered as a soft failure; a
// message with no listed prefix is answered as a conflict.
records::WorktreeSyncReply reply_of(const worktree::BaseSyncOutcome& outcome, const std::string& base) {
  namespace reply = records::worktree_sync;
  if (std::holds_alternative<worktree::BaseSyncAlreadyUpToDate>(outcome)) return reply::AlreadyUpToDate{base};
  if (auto* synced = std::get_if<worktree::BaseSyncSynced>(&outcome))
    return reply::Synced{synced->merged_commits, base};
  const auto& message = std::get<worktree::BaseSyncConflict>(outcome).message;
  if (is_soft_failure(message)) return reply::SoftFailure{message, base};
  return reply::Conflict{message, base};
}

}  // namespace

// Zero also stands for a failed git call or unreadable output, so callers cannot tell it from a
// true count of zero.
std::uint32_t rev_list_count(const fs::path& folder, std::string_view range, const worktree::GitTimeLimits& limits) {
  // The end-of-options mark keeps git from reading a range that begins with a dash as an option.
  auto out = worktree::run_git_call(
      {.folder = folder, .args = {"rev-list", "--count", "--end-of-options", std::string(range)}, .limits = limits});
  if (!out || !out->ok()) return 0;
  const std::optional<std::uint64_t> count = worktree::parse_git_count(out->out());
  // A count above 4294967295 gives 0, where a plain cast would wrap to an unrelated number.
  if (!count || *count > std::numeric_limits<std::uint32_t>::max()) return 0;
  return static_cast<std::uint32_t>(*count);
}

WorktreeStaleness worktree_staleness(const fs::path& root, std::string_view task_id, const records::StateJson& state,
                                     const worktree::GitTimeLimits& limits) {
  // Filled before any check, so each early return still carries the last sync time and the base
  // branch, with both counts at zero.
  WorktreeStaleness staleness{0, 0, state.worktree_last_synced_at, state.worktree_base_branch.value_or("")};
  if (!state.worktree_path || staleness.base_branch.empty()) return staleness;
  auto checked = worktree::checked_task_worktree(root, task_id, limits);
  if (!checked) return staleness;
  const fs::path worktree = std::move(*checked);
  std::error_code error;
  if (!fs::is_directory(worktree, error)) return staleness;
  // The branch name is checked before it is built into the ranges below.
  if (!worktree::validate_base_branch(worktree, staleness.base_branch, limits)) return staleness;
  // "HEAD..base" counts commits that only the base has, and the reverse range those that only the
  // task has. If the base gained 3 commits and the task made 2, this gives 3 behind and 2 ahead.
  staleness.commits_behind = rev_list_count(worktree, "HEAD.." + staleness.base_branch, limits);
  staleness.commits_ahead = rev_list_count(worktree, staleness.base_branch + "..HEAD", limits);
  return staleness;
}

Result<records::WorktreeSyncReply> sync_task_worktree(const fs::path& root, std::string_view task_id,
                                                      const fs::path& task_folder, const records::StateJson& state,
                                                      const platform::AppHandlePtr& app) {
  // Both values are dereferenced or relied on below, so a task lacking either one stops here,
  // before git runs.
  if (!state.worktree_path || !state.worktree_base_branch) return fail("Task does not use a worktree");
  const worktree::GitTimeLimits limits = state::services_of(app)->git_time_limits;
  const fs::path worktree = KORVANE_TRY(worktree::checked_task_worktree(root, task_id, limits));
  std::error_code error;
  if (!fs::is_directory(worktree, error)) return fail("Worktree path missing on disk: " + worktree.string());
  const std::string base = *state.worktree_base_branch;

  // The merge runs outside the state lock; only the recording is a read-modify-write.
  auto outcome = worktree::sync_worktree_with_base(root, task_id, worktree, base, {.limits = limits});
  // A failed sync is recorded as well, so the event list shows the attempt. The caller's `state`
  // is const and keeps its old values; only the freshly read state changes.
  KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& fresh) -> Result<void> {
    if (outcome) {
      stage_pipeline::record_worktree_sync_result(fresh, task_id, base, *outcome, app);
    } else {
      stage_pipeline::record_worktree_sync_failure(fresh, task_id, base, outcome.error(), app);
    }
    return {};
  }));
  // A sync that could not run is a normal reply with git's error text, not an error of this
  // function. It is returned after the recording, and `reply_of` needs an outcome that exists.
  if (!outcome) return records::worktree_sync::SoftFailure{outcome.error(), base};
  return reply_of(*outcome, base);
}

}  // namespace korvane::stage_pipeline
