// Approval with its recovery after a sync conflict.
#include "pipeline/stage_pipeline/approval/approve_stage.h"

#include <string>

#include <nlohmann/json.hpp>

#include "base/error_prefixes.h"
#include "pipeline/stage_pipeline/approval/approve_current_stage.h"
#include "pipeline/stage_pipeline/stages/loop_back_restart.h"
#include "store/state/state.h"
#include "services/telemetry/telemetry.h"

namespace korvane::stage_pipeline {
namespace {

// Runs the approval and sorts its result three ways: success is tracked, an ordinary refusal is
// passed on, and a sync conflict also stops the sessions and restarts work. The stage is noted
// before the approval, since that call may rewrite the task.
constexpr std::string_view kLogTarget = "korvane_lib::commands::tasks";

}  // namespace

Result<void> approve_stage(const platform::AppHandlePtr& app, state::AppState& state, const std::filesystem::path& root,
                           const std::filesystem::path& task_folder, records::StateJson& task, std::string_view task_id,
                           std::string_view stage) {
  // Must be copied before the approval: after a sync conflict `task` already stands in the stage
  // it was sent back to, and the loop-back needs the one it left.
  const std::string from_stage = task.stage;
  auto approved = approve_current_stage(root, task_folder, task, stage, app);
  if (approved) {
    telemetry::track(state, "review.approved", {{"task_id", task_id}, {"stage", stage}});
    return {};
  }
  const std::string& conflict = approved.error();
  // Compared by prefix because the rest of the message varies with the base branch name.
  if (!conflict.starts_with(error_prefix::kSyncConflict)) return fail(conflict);
  // The approval core has already sent the task back to implementation.
  KORVANE_TRY(stages::loop_back_and_restart(
      app, state,
      {.task_id = task_id,
       .reason = conflict,
       .stop = stages::SessionsStop::after_record,
       .record = stages::already_recorded(from_stage),
       .log_target = kLogTarget,
       .start_failed_warning = "[approve_stage] failed to auto-start implementer after sync-conflict loop-back"}));
  // A successful restart still ends in an error, so the caller learns that the stage was not
  // approved. If the loop-back step itself fails, its error is returned instead.
  return fail(conflict);
}

}  // namespace korvane::stage_pipeline
