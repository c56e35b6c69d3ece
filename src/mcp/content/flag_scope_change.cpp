// korvane_flag_scope_change: a note for the builder about scope creep; the
// scope document itself stays as it is.
#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/content/content_tools.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {
namespace {

// Both texts are required and read first, so a missing one ends the call before the task folder is
// looked up. The note is then appended to the task's events through update_state_json, and only
// when that succeeds does the front end hear of it and the agent get its reply.
ToolOutcome flag_scope_change(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const std::string description = KORVANE_TRY(required_string_arg(arguments, "description"));
  const nlohmann::json* given = find_argument(arguments, "files_affected");
  // A missing argument or any value that is not an array becomes an empty list, so the stored
  // event and the front end both get an array. The elements themselves are not checked.
  const nlohmann::json files = given && given->is_array() ? *given : nlohmann::json::array();
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  const auto folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
    // One clock reading serves both fields, so updated_at equals the event's timestamp.
    const std::string now = now_iso8601();
    task.updated_at = now;
    task.events.push_back(nlohmann::json{
        {"type", "scope_change"}, {"timestamp", now}, {"description", description}, {"files_affected", files}});
    return {};
  }));
  emit_to_frontend(app, "mcp:scope-change",
                   {{"taskId", task_id}, {"description", description}, {"filesAffected", files}});
  return tool_text_result("Scope change flagged: " + description);
}

}  // namespace

void add_scope_change_tool(ToolTable& table) { table["korvane_flag_scope_change"].handler = flag_scope_change; }

}  // namespace korvane::mcp
