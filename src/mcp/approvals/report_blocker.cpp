// korvane_report_blocker: an agent's dead end, sent to the crash-report
// service with the task's stored stage and phase while crash reporting is on,
// shown to the builder, and answered with what actually happened to it.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "services/crash_reporting/agent_blocker_report.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/approvals/approval_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {

using nlohmann::json;

// Passes an agent's blocker to the crash reporter and the front end, then words the answer by
// whether the reporter took it. The task's stored state is read, not changed: it supplies the
// stage and phase, which the agent therefore does not have to name. A missing argument,
// application state, folder or state file ends the call before anything is reported.
ToolOutcome report_blocker(const platform::AppHandlePtr& app, const json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const std::string summary = KORVANE_TRY(required_string_arg(arguments, "summary"));
  const std::optional<std::string> description = optional_string_arg(arguments, "description");
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  const records::StateJson task = KORVANE_TRY(task_store::read_state_json(folder));

  // A false result is no failure of the tool: the blocker is still shown to the builder, and the
  // flag only picks the answer below.
  const bool sent =
      crash_reporting::report_blocker_to_crash_reporter(task_id, task.stage, task.phase, summary, description);
  emit_to_frontend(app, "mcp:blocker-reported",
                   json{{"phase", task.phase}, {"stage", task.stage}, {"summary", summary}, {"taskId", task_id}});
  // Both answers end with this text, so the agent is told to wait for direction whether or not a
  // report was sent.
  const std::string relay = " Relay this to the builder along with any workaround you found, then wait for direction.";
  if (sent)
    return tool_text_result("Blocker reported to the korvane team's error tracker (tagged source: agent, task " +
                            task_id + ", stage " + task.stage + ")." + relay);
  return tool_text_result("Blocker shown to the builder (task " + task_id + ", stage " + task.stage +
                          "); crash reporting is off, so nothing was sent to the korvane team's error tracker." +
                          relay);
}

}  // namespace korvane::mcp
