// korvane_report_progress: a stage agent's phase, percentage and line of text,
// logged in state.json, queued for a commit and shown in the implementation
// view. Neither number is checked: they are the agent's own.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/progress/progress_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {

using nlohmann::json;

ToolOutcome report_progress(const platform::AppHandlePtr& app, const json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const std::int64_t phase = KORVANE_TRY(required_integer_arg(arguments, "phase"));
  const std::int64_t percentage = KORVANE_TRY(required_integer_arg(arguments, "percentage"));
  const std::string description = KORVANE_TRY(required_string_arg(arguments, "description"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
    task.updated_at = now_iso8601();
    task.events.push_back(json{{"description", description},
                               {"percentage", percentage},
                               {"phase", phase},
                               {"timestamp", task.updated_at},
                               {"type", "progress_report"}});
    return {};
  }));
  sync::request_task_artifact_commit(*state, task_id, "update");
  emit_to_frontend(
      app, "mcp:progress",
      json{{"description", description}, {"percentage", percentage}, {"phase", phase}, {"taskId", task_id}});
  return tool_text_result("Progress updated: phase " + std::to_string(phase) + ", " + std::to_string(percentage) +
                          "% \u2014 " + description);
}

}  // namespace korvane::mcp
