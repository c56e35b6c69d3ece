// korvane_approve, korvane_start_stage, korvane_advance_stage and
// korvane_complete_task: the orchestrator drives a task through its stages
// over the same roads the builder's commands take.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agents/sessions/agent_launcher.h"
#include "base/codec/json_emit.h"
#include "pipeline/stage_pipeline/stages/stage_advance.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/task_tools/task_json.h"
#include "mcp/task_tools/task_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "pipeline/release/completion/complete_task.h"
#include "pipeline/stage_pipeline/approval/approve_stage.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"
#include "services/telemetry/activation_milestones.h"
#include "services/telemetry/telemetry.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// Lets an agent approve, start, advance and complete a task's stages by calling the pipeline, the
// agent launcher and the release code. Approving, advancing and completing first resolve the
// folder for a change, while starting hands the task id to the launcher. Those three tell the
// frontend only after the work has succeeded, so a failed call returns its error and emits
// nothing. Approval and advance are separate calls, and the approval's answer points to the next
// one.
ToolOutcome approve(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto root = KORVANE_TRY(state->current_repo_path());
  const auto folder = KORVANE_TRY(resolve_task_dir_to_change(*state, task_id));
  auto task = KORVANE_TRY(task_store::read_state_json(folder));
  // Without a stage argument the approval goes to the stage in the task's state file. A stage that
  // is given is passed on as it stands, even when it differs from the current one, and
  // approve_stage has to judge it.
  const std::string stage = optional_string_arg(arguments, "stage").value_or(task.stage);
  KORVANE_TRY(stage_pipeline::approve_stage(app, *state, root, folder, task, task_id, stage));
  emit_to_frontend(app, "mcp:stage-approved", json{{"stage", stage}, {"taskId", task_id}});
  return tool_text_result("Stage '" + stage + "' approved for task " + task_id +
                          ". Call korvane_advance_stage to proceed.");
}

ToolOutcome start_stage(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const auto stage = KORVANE_TRY(required_string_arg(arguments, "stage"));
  // An absent mode means "autonomous"; a given one reaches the launcher unchecked by this handler.
  const std::string mode = optional_string_arg(arguments, "mode").value_or("autonomous");
  auto resume = optional_string_arg(arguments, "resume_session_id");
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto started =
      KORVANE_TRY(agent_sessions::start_stage_agent_core(app, *state, task_id, stage, mode, std::move(resume)));
  // The task id in the answer is the one the launcher returns, while the stage is the argument as
  // it was passed.
  return tool_text_result(
      to_pretty_json(json{{"sessionId", started.session_id}, {"stage", stage}, {"taskId", started.task_id}}));
}

ToolOutcome advance_stage(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir_to_change(*state, task_id));
  auto task = KORVANE_TRY(task_store::read_state_json(folder));
  // Worked out before the sessions are stopped, so a stage with no valid successor ends the call
  // with the agents still running. A refusal by advance_task_stage below comes after the stop.
  const auto next = KORVANE_TRY(task_store::next_stage(task.stage));
  // Stopping the agents is what an advance is for; the pipeline then decides.
  KORVANE_TRY(state->stop_task_sessions(task_id));
  const auto advanced = KORVANE_TRY(stages::advance_task_stage(folder, task, next));
  // Both stage names come from the result of the advance, not from the values read earlier, so the
  // event, the telemetry and the answer agree on the move that was made.
  emit_to_frontend(app, "korvane:stage-advanced",
                   json{{"from", advanced.from_stage}, {"taskId", task_id}, {"to", advanced.to_stage}});
  telemetry::plg_record_activation(*state, advanced.from_stage, advanced.to_stage, task_id);
  return tool_text_result("Stage advanced: " + advanced.from_stage + " \u2192 " + advanced.to_stage);
}

ToolOutcome complete_task(const platform::AppHandlePtr& app, const json& arguments) {
  const auto task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir_to_change(*state, task_id));
  // An agent completes a task; merging its branch or opening its pull request is the builder's.
  const auto outcome =
      KORVANE_TRY(release::complete_task(app, *state, folder, task_id, release::ReleaseStep::leave_to_builder));
  // Waiting for a merge is a successful answer, not an error. Returning here keeps the completed
  // event from being sent as well, so one call emits one of the two events.
  if (outcome == release::CompletionOutcome::awaiting_merge) {
    emit_to_frontend(app, "korvane:task-awaiting-merge", json{{"status", "awaiting_merge"}, {"taskId", task_id}});
    return tool_text_result("Task " + task_id + " is awaiting merge (PR opened, not yet merged).");
  }
  // Every outcome other than awaiting_merge lands here, so a new CompletionOutcome value would be
  // reported as completed until it gets its own branch.
  emit_to_frontend(app, "korvane:task-completed", json{{"status", "completed"}, {"taskId", task_id}});
  return tool_text_result("Task " + task_id + " marked as completed.");
}

}  // namespace

void add_stage_control_tools(ToolTable& table) {
  table["korvane_approve"].handler = approve;
  table["korvane_start_stage"].handler = start_stage;
  table["korvane_advance_stage"].handler = advance_stage;
  table["korvane_complete_task"].handler = complete_task;
}

}  // namespace korvane::mcp
