// korvane_request_changes: an orchestrating client rejects the current stage's
// output. The task is read first, so a task that cannot be read gets no paste;
// then the feedback is pasted into the task's running agent terminal (its ESC
// bytes removed by the paste) and the change request is recorded.
#include <string>

#include <nlohmann/json.hpp>

#include "pipeline/stage_pipeline/stages/change_requests.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/progress/progress_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "agents/pty/session_input.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "services/telemetry/telemetry.h"

namespace korvane::mcp {

using nlohmann::json;

ToolOutcome request_changes(const platform::AppHandlePtr& app, const json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const std::string feedback = KORVANE_TRY(required_string_arg(arguments, "feedback"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir_to_change(*state, task_id));
  records::StateJson task = KORVANE_TRY(task_store::read_state_json(folder));

  const bool pasted = KORVANE_TRY(
      pty::type_into_task_session(*state, task_id, feedback, std::nullopt, "Failed to write feedback to PTY: "));
  if (!pasted) return fail("No active PTY session found for task " + task_id + " \u2014 the agent may not be running");

  KORVANE_TRY(stages::record_changes_requested(folder, task, feedback));
  emit_to_frontend(app, "korvane:changes-requested",
                   json{{"feedback", feedback}, {"stage", task.stage}, {"taskId", task_id}});
  telemetry::track(*state, "review.changes_requested", json{{"stage", task.stage}, {"task_id", task_id}});
  return tool_text_result("Feedback sent to agent for task " + task_id +
                          ". Poll korvane_get_stage_status for next update.");
}

}  // namespace korvane::mcp
