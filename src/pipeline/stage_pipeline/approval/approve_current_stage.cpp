// Approving the stage a task is in.
#include "pipeline/stage_pipeline/approval/approve_current_stage.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/utf8.h"
#include "pipeline/stage_pipeline/stages/loop_back.h"
#include "pipeline/stage_pipeline/stages/worktree_drift.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "pipeline/stage_pipeline/approval/recorded_changes.h"
#include "pipeline/stage_pipeline/approval/sync_retry.h"
#include "pipeline/stage_pipeline/approval/worktree_sync_records.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/task_folder.h"
#include "git/worktree/base_sync.h"
#include "git/worktree/task_worktree.h"

namespace korvane::stage_pipeline {
namespace {

constexpr std::string_view kApprovalLogTarget = "korvane_lib::commands::tasks";

std::string wrong_stage(std::string_view stage, std::string_view current) {
  return "Cannot approve " + std::string(stage) + ": task is in '" + std::string(current) + "' stage";
}

std::string task_id_of(const std::filesystem::path& task_folder) {
  std::string name = task_folder.filename().string();
  if (name.empty()) name = task_folder.parent_path().filename().string();
  return !name.empty() && is_valid_utf8(name) ? name : "unknown";
}

Result<void> still_on(const records::StateJson& fresh, std::string_view stage) {
  if (fresh.stage != stage) return fail(wrong_stage(stage, fresh.stage));
  return {};
}

// A worktree changed since the stage's work was armed sends the agent back to
// reconcile: recorded, announced and refused. Nothing when there is no drift.
Result<void> refuse_drifted_worktree(const std::filesystem::path& task_folder, records::StateJson& state,
                                     std::string_view stage, std::string_view task_id,
                                     const std::optional<std::filesystem::path>& worktree_dir,
                                     RecordedChanges& recorded, const platform::AppHandlePtr& app) {
  const nlohmann::json* armed = stages::newest_stage_event(state, "stage_work_complete", stage);
  if (!armed) return {};
  nlohmann::json armed_copy = *armed;
  std::string checked_at = now_iso8601();
  auto drift = stages::check_worktree_drift(state, armed_copy, worktree_dir, stage, std::nullopt, checked_at,
                                            state::services_of(app)->git_time_limits);
  if (drift != stages::DriftCheckOutcome::resumed) return {};
  state.updated_at = checked_at;
  KORVANE_TRY(recorded.write(task_folder, state, [&](records::StateJson& fresh) { return still_on(fresh, stage); }));
  if (app)
    emit_to_frontend(app, "korvane:worktree-drift-recovered",
                     {{"taskId", task_id}, {"stage", stage}, {"occurredAt", checked_at}});
  return fail(std::string(error_prefix::kWorktreeDriftRecovered) + " stage `" + std::string(stage) +
              "` worktree changed since stage_work_complete was armed — agent is "
              "reconciling.");
}

// Commits the stage's pending work and merges the base into the worktree; both
// outcomes are recorded on `state`, neither refuses the approval.
void sweep_and_sync_worktree(const std::filesystem::path& root, const std::filesystem::path& worktree_dir,
                             records::StateJson& state, std::string_view stage, std::string_view task_id,
                             const std::string& now, const platform::AppHandlePtr& app) {
  const worktree::GitTimeLimits limits = state::services_of(app)->git_time_limits;
  auto swept = worktree::sweep_commit_pending_work(worktree_dir, task_id, stage, limits);
  if (!swept) {
    logging::log_warn(kApprovalLogTarget, "[approve_stage] worktree sweep failed", {{"error", swept.error()}});
  } else if (*swept) {
    state.events.push_back({{"type", "worktree_swept"}, {"stage", stage}, {"commit", **swept}, {"timestamp", now}});
  }
  if (!state.worktree_base_branch) return;
  std::string base = *state.worktree_base_branch;
  auto synced = worktree::sync_worktree_with_base(root, task_id, worktree_dir, base, {.limits = limits});
  if (synced)
    record_worktree_sync_result(state, task_id, base, *synced, app);
  else
    record_worktree_sync_failure(state, task_id, base, synced.error(), app);
}

// Review and release approve only a task that can merge with its base: a sync
// still pending is retried, and one that cannot land loops the task back to
// implementation and refuses with ERR_SYNC_CONFLICT.
Result<void> require_mergeable_with_base(const std::filesystem::path& root, const std::filesystem::path& task_folder,
                                         records::StateJson& state, std::string_view stage, std::string_view task_id,
                                         RecordedChanges& recorded, const platform::AppHandlePtr& app) {
  // The retry and the loop-back work on state.json itself: write what is recorded so far.
  if (recorded.any(state))
    KORVANE_TRY(recorded.write(task_folder, state, [&](records::StateJson& fresh) { return still_on(fresh, stage); }));
  auto pending = retry_pending_worktree_sync(root, task_id, task_folder, state, app);
  if (!std::holds_alternative<SyncRetryNothingToReport>(pending)) {
    std::string base;
    std::string detail;
    if (const auto* conflict = std::get_if<SyncRetryConflict>(&pending)) {
      base = conflict->base_branch;
      detail = conflict->message;
    } else {
      const auto& tooling = std::get<SyncRetryGitToolingError>(pending);
      base = tooling.base_branch;
      detail = tooling.detail;
    }
    KORVANE_TRY(
        stages::perform_loop_back(task_folder, state, records::LoopBackUser{}, sync_retry_reason(pending), detail));
    return fail(std::string(error_prefix::kSyncConflict) + " feature branch cannot auto-merge with " + base +
                " — task routed back to implementer.");
  }
  recorded = RecordedChanges(state);
  return {};
}

// The approval itself, onto state.json as it is now, with what git recorded.
Result<void> write_approval(const std::filesystem::path& task_folder, records::StateJson& state, std::string_view stage,
                            const std::string& now, RecordedChanges& recorded) {
  return recorded.write(task_folder, state, [&](records::StateJson& fresh) -> Result<void> {
    KORVANE_TRY(still_on(fresh, stage));
    if (!fresh.stage_approvals) fresh.stage_approvals.emplace();
    (*fresh.stage_approvals)[std::string(stage)] = now;
    fresh.updated_at = now;
    auto& stage_state = task_store::stage_state_mut(fresh, stage);
    stage_state.status = records::StageStatus::approved;
    stage_state.approved_at = now;
    fresh.events.push_back({{"type", "stage_approved"}, {"stage", stage}, {"timestamp", now}, {"actor", nullptr}});
    return {};
  });
}

}  // namespace

Result<void> approve_current_stage(const std::filesystem::path& root, const std::filesystem::path& task_folder,
                                   records::StateJson& state, std::string_view stage,
                                   const platform::AppHandlePtr& app) {
  if (state.stage != stage) return fail(wrong_stage(stage, state.stage));
  std::string task_id = task_id_of(task_folder);
  // The stored path is only a sign that the task has a worktree; which folder
  // that is, and whether git may write there, the check decides.
  std::optional<std::filesystem::path> worktree_dir;
  if (state.worktree_path)
    worktree_dir =
        KORVANE_TRY(worktree::checked_task_worktree(root, task_id, state::services_of(app)->git_time_limits));
  RecordedChanges recorded(state);

  KORVANE_TRY(refuse_drifted_worktree(task_folder, state, stage, task_id, worktree_dir, recorded, app));
  std::string now = now_iso8601();
  if (worktree_dir) sweep_and_sync_worktree(root, *worktree_dir, state, stage, task_id, now, app);
  if (stage == "review" || stage == "release") {
    KORVANE_TRY(require_mergeable_with_base(root, task_folder, state, stage, task_id, recorded, app));
  }
  return write_approval(task_folder, state, stage, now, recorded);
}

}  // namespace korvane::stage_pipeline
