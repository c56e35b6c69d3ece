// "Fix now": a pull request behind its base goes back to implementation and the
// implementer is started at once.
#include "commands/tasks/pull_requests/pull_request_commands.h"
#include "commands/tasks/pull_requests/pull_request_internal.h"
#include "pipeline/stage_pipeline/stages/loop_back_restart.h"
#include "pipeline/release/fix_now/fix_now.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/closed_task.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::commands::tasks {

// Sends a task that awaits its merge back for repair. The status check comes first; then
// loop_back_and_restart gets a record callback that prepares the repair and answers the stage the
// task came from. The callback captures this function's locals by reference, so it must not be
// kept beyond the call.
Result<void> fix_now_integrate(const platform::AppHandlePtr& app, state::AppState& state, std::string_view task_id,
                               const std::optional<std::string>& base_ref_name) {
  const std::filesystem::path folder = KORVANE_TRY(task_store::task_folder_to_move(state, task_id));
  const std::filesystem::path root = KORVANE_TRY(state.current_repo_path());
  records::StateJson task = KORVANE_TRY(task_store::read_state_json(folder));
  // Refused before anything is stopped: a repeated click finds the task active.
  if (task.status != "awaiting_merge") {
    return fail("Fix now is only available for a pull request awaiting merge (this task is '" + task.status +
                "'). The repair may already be running.");
  }
  return stages::loop_back_and_restart(
      app, state,
      {.task_id = task_id,
       .reason = records::kIntegrateBaseReason,
       .stop = stages::SessionsStop::before_record,
       .record = [&]() -> Result<std::optional<std::string>> {
         // Read again because the sessions are stopped before this runs, and the state may have
         // changed on disk since the status check.
         task = KORVANE_TRY(task_store::read_state_json(folder));
         // Copied before prepare_fix_now is given the task, so the answer stays the stage held
         // before the loop-back.
         std::string from_stage = task.stage;
         KORVANE_TRY(
             release::prepare_fix_now(folder, task, task_id, base_ref_name, root, state.services()->git_time_limits));
         return from_stage;
       },
       .log_target = kPullRequestTarget,
       .start_failed_warning = "[fix_now_integrate] failed to auto-start implementer session"});
}

}  // namespace korvane::commands::tasks
