// korvane_report_progress: a stage agent's phase, percentage and line of text,
// recorded by the stage pipeline and shown in the implementation view.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/progress/progress_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "pipeline/stage_pipeline/handoff/progress_report.h"
#include "store/state/state.h"

namespace korvane::mcp {

using nlohmann::json;

// Checks the arguments, finds the task's folder, has the stage pipeline record the report, then
// tells the frontend and answers the agent. Each step that fails ends the call with its error, so
// a bad argument is refused before the app state is looked up.
ToolOutcome report_progress(const platform::AppHandlePtr& app, const json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const std::int64_t phase = KORVANE_TRY(required_integer_arg(arguments, "phase"));
  const std::int64_t percentage = KORVANE_TRY(required_integer_arg(arguments, "percentage"));
  const std::string description = KORVANE_TRY(required_string_arg(arguments, "description"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  KORVANE_TRY(stage_pipeline::record_progress_report(
      *state, folder, task_id, {.phase = phase, .percentage = percentage, .description = description}));
  // Comes after the recording, so no event goes out for a report that could not be recorded. The
  // event's member is taskId, while the tool's argument is task_id.
  emit_to_frontend(
      app, "mcp:progress",
      json{{"description", description}, {"percentage", percentage}, {"phase", phase}, {"taskId", task_id}});
  return tool_text_result("Progress updated: phase " + std::to_string(phase) + ", " + std::to_string(percentage) +
                          "% \u2014 " + description);
}

}  // namespace korvane::mcp
