// cancel_task and its closing step, and the worktree clean-up shared with revert.
// A cancel keeps the work: what the worktree holds is committed to the task
// branch, and the branch stays, so a re-open can bring the workspace back.
#include "pipeline/stage_pipeline/closing/cancel_task.h"

#include <array>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/logging/log.h"
#include "pipeline/stage_pipeline/closing/closing_internal.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"
#include "services/telemetry/telemetry.h"
#include "git/worktree/base_sync.h"
#include "git/worktree/task_worktree.h"
#include "git/worktree/worktree_remove.h"

namespace korvane::stage_pipeline {
namespace {

constexpr std::array<std::string_view, 4> kCancelReasons = {"duplicate", "not_needed", "superseded", "mistake"};

bool is_cancel_reason(std::string_view reason) {
  for (std::string_view known : kCancelReasons) {
    if (known == reason) return true;
  }
  return false;
}

Result<void> cancel_in_memory(records::StateJson& state, const std::optional<std::string>& reason,
                              const std::optional<std::string>& duplicate_of) {
  KORVANE_TRY(check_task_cancellable(state, reason));
  const std::string now = now_iso8601();
  nlohmann::json event = {
      {"type", "task_cancelled"}, {"timestamp", now}, {"previous_status", state.status}, {"actor", nullptr}};
  if (reason) event["reason"] = *reason;
  if (reason == "duplicate" && duplicate_of) event["duplicate_of"] = *duplicate_of;
  state.status = "cancelled";
  state.cancelled_at = now;
  state.updated_at = now;
  state.events.push_back(std::move(event));
  return {};
}

struct CleanupMember {
  bool delete_branch;
  // Commit what the worktree holds to the task branch before it goes.
  bool keep_work;
  std::string_view warning;
  std::string_view reason;
  worktree::GitTimeLimits limits;
};

// The commit of the worktree's uncommitted work onto feature/<id>, or none when
// there was nothing to commit (or no worktree on disk). An error means the work
// could not be kept, and the worktree must then stay where it is.
Result<std::optional<std::string>> keep_pending_work(const std::filesystem::path& repo_root, std::string_view task_id,
                                                     const worktree::GitTimeLimits& limits) {
  const std::filesystem::path dir = KORVANE_TRY(worktree::checked_task_worktree(repo_root, task_id, limits));
  return worktree::commit_pending_work(
      dir, {.message = kept_work_commit_message(task_id), .run_hooks = false, .limits = limits});
}

Result<void> cleanup_worktree(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                              std::string_view task_id, records::StateJson& state, const CleanupMember& member) {
  if (!state.worktree_path && !state.worktree_base_branch) return {};
  std::optional<std::string> kept_commit;
  if (member.keep_work) {
    auto kept = keep_pending_work(repo_root, task_id, member.limits);
    if (!kept) {
      logging::log_warn(kTasksTarget, "[cancel_task] uncommitted work could not be kept; the worktree stays",
                        {{"error", kept.error()}});
      return {};
    }
    kept_commit = *kept;
  }
  auto removed =
      worktree::remove_worktree(repo_root, task_id, {.delete_branch = member.delete_branch, .limits = member.limits});
  if (!removed) logging::log_warn(kTasksTarget, member.warning, {{"error", removed.error()}});
  // git ran outside the state lock; the clean-up record goes onto the state as
  // it is on disk now.
  auto written = task_store::update_state_json(task_folder, [&](records::StateJson& current) -> Result<void> {
    current.worktree_path.reset();
    current.worktree_base_branch.reset();
    current.updated_at = now_iso8601();
    nlohmann::json event = {{"type", "worktree_removed"}, {"timestamp", current.updated_at}, {"reason", member.reason}};
    if (kept_commit) event["kept_commit"] = *kept_commit;
    current.events.push_back(std::move(event));
    return {};
  });
  if (!written) return fail(written.error());
  state = std::move(*written);
  return {};
}

}  // namespace

Result<void> check_task_cancellable(const records::StateJson& state, const std::optional<std::string>& reason) {
  if (state.status == "cancelled") return fail("Task is already cancelled");
  if (state.status != "active" && state.status != "paused") {
    return fail("Cannot cancel task: status is '" + state.status + "' (only active or paused tasks can be cancelled)");
  }
  if (reason && !is_cancel_reason(*reason)) {
    return fail("Invalid cancel reason: '" + *reason + "'. Must be one of: duplicate, not_needed, superseded, mistake");
  }
  return {};
}

Result<void> mark_task_cancelled(const std::filesystem::path& task_folder, records::StateJson& state,
                                 const std::optional<std::string>& reason,
                                 const std::optional<std::string>& duplicate_of) {
  // The checks run on the state as it is on disk under the state lock, so a
  // task completed meanwhile by an agent is not cancelled over.
  auto written = task_store::update_state_json(
      task_folder, [&](records::StateJson& current) { return cancel_in_memory(current, reason, duplicate_of); });
  if (!written) return fail(written.error());
  state = std::move(*written);
  return {};
}

Result<void> cleanup_worktree_on_cancel(const std::filesystem::path& repo_root,
                                        const std::filesystem::path& task_folder, std::string_view task_id,
                                        records::StateJson& state, const worktree::GitTimeLimits& limits) {
  return cleanup_worktree(repo_root, task_folder, task_id, state,
                          {false, true, "[cancel_task] worktree remove failed", "task_cancelled", limits});
}

Result<void> cleanup_worktree_on_revert(const std::filesystem::path& repo_root,
                                        const std::filesystem::path& task_folder, std::string_view task_id,
                                        records::StateJson& state, bool delete_branch,
                                        const worktree::GitTimeLimits& limits) {
  return cleanup_worktree(repo_root, task_folder, task_id, state,
                          {delete_branch, false, "[revert_task] worktree remove failed", "task_reverted", limits});
}

std::string kept_work_commit_message(std::string_view task_id) {
  return "wip(" + std::string(task_id) + "): keep uncommitted work on cancel";
}

Result<records::TaskDetail> cancel_task(state::AppState& state, std::string_view id,
                                        const std::optional<std::string>& reason,
                                        const std::optional<std::string>& duplicate_of) {
  const std::filesystem::path folder = KORVANE_TRY(task_store::task_folder_to_change(state, id));
  records::StateJson task = KORVANE_TRY(task_store::read_state_json(folder));
  // A cancellation that will be refused must not stop the task's agents first;
  // the mark checks again under the state's lock.
  KORVANE_TRY(check_task_cancellable(task, reason));
  KORVANE_TRY(state.teardown_task_sessions(id));
  KORVANE_TRY(mark_task_cancelled(folder, task, reason, duplicate_of));
  if (auto root = state.current_repo_path()) {
    if (auto cleaned = cleanup_worktree_on_cancel(*root, folder, id, task, state.services()->git_time_limits);
        !cleaned) {
      logging::log_warn(kTasksTarget, "[cancel_task] worktree cleanup state write failed",
                        {{"error", cleaned.error()}});
    }
  }
  nlohmann::json properties = {{"task_id", id}};
  if (reason) properties["reason"] = *reason;
  if (duplicate_of) properties["duplicate_of"] = *duplicate_of;
  telemetry::track(state, "task.canceled", std::move(properties));
  return task_store::load_task(folder);
}

}  // namespace korvane::stage_pipeline
