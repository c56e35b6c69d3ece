// The stage hand-off: approval, advance and the next stage's agent, with what
// each failure leaves behind.
#include "pipeline/stage_pipeline/handoff/handoff_stage.h"

#include <nlohmann/json.hpp>

#include "pipeline/stage_pipeline/stages/loop_back_restart.h"
#include "pipeline/stage_pipeline/stages/stage_advance.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "pipeline/stage_pipeline/approval/approve_current_stage.h"
#include "pipeline/stage_pipeline/handoff/handoff_failure.h"
#include "pipeline/stage_pipeline/handoff/handoff_start.h"
#include "store/state/state.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_events.h"

namespace korvane::stage_pipeline {
namespace {

constexpr std::string_view kHandoffLogTarget = "korvane_lib::commands::tasks";

// The approval sent the task back to implementation: its agents stop, the front
// end hears of it and the implementer starts at once.
Result<void> restart_after_sync_conflict(const platform::AppHandlePtr& app, state::AppState& state,
                                         std::string_view task_id, std::string_view from_stage,
                                         const std::string& conflict) {
  return stages::loop_back_and_restart(
      app, state,
      {.task_id = task_id,
       .reason = conflict,
       .stop = stages::SessionsStop::after_record,
       .record = stages::already_recorded(std::string(from_stage)),
       .log_target = kHandoffLogTarget,
       .start_failed_warning = "[handoff_stage] failed to auto-start implementer after sync-conflict loop-back"});
}

}  // namespace

Result<void> handoff_stage(const platform::AppHandlePtr& app, state::AppState& state,
                           const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                           std::string_view task_id, std::string_view from_stage, std::string_view next_stage) {
  auto task = KORVANE_TRY(task_store::read_state_json(task_folder));
  if (task.stage != from_stage) return {};
  // The advance sets task.md's stage after the approval is written: a task.md
  // that cannot take it refuses the hand-off before anything is stopped or written.
  (void)KORVANE_TRY(task_store::load_task(task_folder));

  KORVANE_TRY(state.stop_task_stage_sessions(task_id, next_stage));

  if (auto approved = approve_current_stage(repo_root, task_folder, task, from_stage, app); !approved) {
    if (approved.error().starts_with(error_prefix::kSyncConflict)) {
      KORVANE_TRY(restart_after_sync_conflict(app, state, task_id, from_stage, approved.error()));
    }
    return fail(approved.error());
  }

  const auto advance =
      KORVANE_TRY(stages::complete_stage_and_advance(repo_root, task_folder, task, task_id, next_stage, app));
  const std::string& reached = advance.to_stage;

  auto started = handoff_auto_start_implementer(app, state, task_id, reached);
  if (started) {
    KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& latest) -> Result<void> {
      task_store::append_task_event(latest, "stage_handoff", {{"from", from_stage}, {"to", reached}});
      return {};
    }));
    return {};
  }
  if (started.error().starts_with(error_prefix::kSyncConflict)) return fail(started.error());

  const auto failure_text = KORVANE_TRY(record_handoff_failure(task_folder, from_stage, reached, started.error()));
  emit_to_frontend(
      app, "korvane:stage-handoff-failed",
      {{"taskId", task_id}, {"fromStage", from_stage}, {"attemptedStage", reached}, {"reason", started.error()}});
  return fail(failure_text);
}

}  // namespace korvane::stage_pipeline
