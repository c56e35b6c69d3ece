// The retry of a base-branch sync that is still owed.
#include "pipeline/stage_pipeline/approval/sync_retry.h"

#include <array>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "base/logging/log.h"
#include "pipeline/stage_pipeline/approval/recorded_changes.h"
#include "pipeline/stage_pipeline/approval/worktree_sync_records.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/worktree/base_sync.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/task_worktree.h"

namespace korvane::stage_pipeline {
namespace {

// Reads the task's event list backwards to learn whether a base sync is owed, and if so runs it
// again in a worktree without pending changes. The result is recorded on the state, written to
// disk, and then sorted into an outcome the caller can act on. Whatever prevents the retry gives
// "nothing to report", so that answer does not mean the branches are in step.
constexpr std::string_view kSyncRetryLogTarget = "korvane_lib::commands::tasks";
constexpr std::string_view kGitToolingError = "git tooling error:";
// Passing failures: recorded, but not a conflict to send the task back for.
constexpr std::array<std::string_view, 4> kPassingFailures{
    "fetch failed:", "post-sync index cleanup failed:", "merge failed:", "sync lock timeout:"};

// True when the newest sync event says a sync is still owed.
bool sync_owed(const std::vector<nlohmann::json>& events) {
  // The newest sync event decides and other events are passed over: synced, conflict,
  // stage_approved gives true, while conflict, synced gives false.
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    // Events are raw JSON, so an entry without a text "type" is skipped here instead of throwing
    // when it is read.
    if (!event->is_object()) continue;
    auto type = event->find("type");
    if (type == event->end() || !type->is_string()) continue;
    const auto& name = type->get_ref<const std::string&>();
    if (name == "worktree_synced" || name == "worktree_sync_skipped") return false;
    if (name == "worktree_sync_conflict" || name == "worktree_sync_invocation_failed") return true;
  }
  return false;
}

// A git call that fails counts as not clean, so the retry is held back when the state of the
// folder is unknown.
bool worktree_clean(const std::filesystem::path& worktree, const worktree::GitTimeLimits& limits) {
  auto status = worktree::run_git_call({.folder = worktree, .args = {"status", "--porcelain"}, .limits = limits});
  return status && status->ok() && status->out_bytes().empty();
}

// Sorts by the start of the message; text that matches no known prefix counts as a real conflict.
// "git tooling error: too old" becomes a tooling error with the detail "too old".
SyncRetryOutcome classify(const std::string& message, const std::string& base) {
  if (message.starts_with(kGitToolingError))
    return SyncRetryGitToolingError{
        .detail = std::string(trim_white_space(std::string_view(message).substr(kGitToolingError.size()))),
        .base_branch = base};
  for (auto prefix : kPassingFailures)
    if (message.starts_with(prefix)) return SyncRetryNothingToReport{};
  return SyncRetryConflict{.message = message, .base_branch = base};
}

}  // namespace

std::string sync_retry_reason(const SyncRetryOutcome& outcome) {
  if (const auto* conflict = std::get_if<SyncRetryConflict>(&outcome))
    return "Sync conflict on base branch `" + conflict->base_branch + "`";
  if (const auto* tooling = std::get_if<SyncRetryGitToolingError>(&outcome))
    return "Cannot merge with base branch `" + tooling->base_branch + "` — git needs updating";
  return {};
}

SyncRetryOutcome retry_pending_worktree_sync(const std::filesystem::path& root, std::string_view task_id,
                                             const std::filesystem::path& task_folder, records::StateJson& state,
                                             const platform::AppHandlePtr& app) {
  // The checks that need only the state come first, so a task that owes nothing costs no git call.
  if (!state.worktree_path || state.events.empty() || !sync_owed(state.events)) return SyncRetryNothingToReport{};
  const worktree::GitTimeLimits limits = state::services_of(app)->git_time_limits;
  auto checked = worktree::checked_task_worktree(root, task_id, limits);
  if (!checked) {
    logging::log_warn(kSyncRetryLogTarget, "[sync_retry] worktree refused; no sync retried",
                      {{"error", checked.error()}});
    return SyncRetryNothingToReport{};
  }
  const std::filesystem::path worktree_dir = std::move(*checked);
  // The error_code overload does not throw; a path that cannot be examined is treated as absent.
  std::error_code error;
  if (!std::filesystem::exists(worktree_dir, error)) return SyncRetryNothingToReport{};
  // With pending changes no sync is tried and no event is added, so the sync stays owed for a
  // later call.
  if (!worktree_clean(worktree_dir, limits)) return SyncRetryNothingToReport{};
  if (!state.worktree_base_branch) return SyncRetryNothingToReport{};
  std::string base = *state.worktree_base_branch;

  auto outcome = worktree::sync_worktree_with_base(root, task_id, worktree_dir, base, {.limits = limits});
  // A sync that could not run is not recorded here; the older event stays the newest one and the
  // next call tries again.
  if (!outcome) return SyncRetryNothingToReport{};
  // Must be created before the result is recorded, since only events appended after this point are
  // written to the file.
  RecordedChanges recorded(state);
  record_worktree_sync_result(state, task_id, base, *outcome, app);
  // A failed write does not hide the outcome: a conflict is still returned below.
  if (auto written = recorded.write(task_folder, state); !written)
    logging::log_error(kSyncRetryLogTarget, "[sync_retry] state write failed",
                       {{"category", "tasks.sync_retry.write_state"}, {"error", written.error()}});

  // The git layer reports passing failures as this same type, so the message has to be classified
  // before it counts as a conflict.
  if (const auto* conflict = std::get_if<worktree::BaseSyncConflict>(&*outcome))
    return classify(conflict->message, base);
  return SyncRetryNothingToReport{};
}

}  // namespace korvane::stage_pipeline
