// "Fix now": a pull request behind its base goes back to implementation and the
// implementer is started at once.
#include <nlohmann/json.hpp>

#include "agent_sessions/agent_launcher.h"
#include "base/time_text.h"
#include "commands/tasks/pull_requests/pull_request_commands.h"
#include "commands/tasks/pull_requests/pull_request_internal.h"
#include "stage_pipeline/stages/loop_back.h"
#include "frontend_emit/frontend_emit.h"
#include "logging/log.h"
#include "release/fix_now/fix_now.h"
#include "state/state.h"
#include "task_store/closed_task.h"
#include "task_store/foreign_task.h"
#include "task_store/state_file.h"
#include "task_store/task_folder.h"

namespace korvane::commands::tasks {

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
  KORVANE_TRY(state.stop_task_sessions(task_id));
  task = KORVANE_TRY(task_store::read_state_json(folder));
  const std::string from_stage = task.stage;
  KORVANE_TRY(release::prepare_fix_now(folder, task, task_id, base_ref_name, root));
  if (app) {
    emit_to_frontend(app, "korvane:looped-back",
                     {{"taskId", task_id},
                      {"fromStage", from_stage},
                      {"toStage", stages::kImplementationStage},
                      {"actor", {{"kind", "user"}}},
                      {"reason", records::kIntegrateBaseReason},
                      {"occurredAt", now_iso8601()}});
  }
  auto started = agent_sessions::start_stage_agent_core(app, state, task_id, stages::kImplementationStage,
                                                        std::nullopt, std::nullopt);
  if (!started) {
    logging::log_warn(kPullRequestTarget, "[fix_now_integrate] failed to auto-start implementer session",
                      {{"error", started.error()}});
  }
  return {};
}

}  // namespace korvane::commands::tasks
