// korvane_approve_section: one section of the review marked approved in the
// task's history; no stage or phase changes.
#include <string>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/approvals/approval_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {

using nlohmann::json;

// Appends a section_approved event to the task's stored state, then tells the front end and
// answers the agent. Each step needs the one before it: the arguments, the application state and
// the task's folder must resolve before the stored state is touched, and the event goes out only
// after the update succeeded. A repeated call for the same section appends another event.
ToolOutcome approve_section(const platform::AppHandlePtr& app, const json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const std::string section_id = KORVANE_TRY(required_string_arg(arguments, "section_id"));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
    task.updated_at = now_iso8601();
    // Reuses the time just set, so the event and updated_at carry the same timestamp.
    task.events.push_back(
        json{{"section_id", section_id}, {"timestamp", task.updated_at}, {"type", "section_approved"}});
    return {};
  }));
  emit_to_frontend(app, "mcp:section-approved", json{{"sectionId", section_id}, {"taskId", task_id}});
  return tool_text_result("Section " + section_id + " approved for task " + task_id);
}

}  // namespace korvane::mcp
