// korvane_get_epic_context: the backlog items of one epic, open to every
// session (it is no stage's context tool).
#include <exception>

#include <nlohmann/json.hpp>

#include "pipeline/backlog/backlog_store.h"
#include "base/utf8.h"
#include "base/codec/json_emit.h"
#include "mcp/context_tools/context_tools.h"
#include "mcp/context_tools/epic_items.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"

namespace korvane::mcp {

// Answers with the backlog items of one epic as pretty-printed JSON. The backlog and tasks folders
// both come from the app state: the first supplies the items, the second the stage and status of
// promoted tasks. The name is trimmed before the search, and the trimmed form is what the answer
// shows.
ToolOutcome get_epic_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  const std::string epic = KORVANE_TRY(required_string_arg(arguments, "epic"));
  auto state = KORVANE_TRY(context_state(app));
  const auto backlog_folder = KORVANE_TRY(backlog::backlog_dir(*state));
  const auto tasks_folder = KORVANE_TRY(state->tasks_dir());
  const std::string_view trimmed = trim_white_space(epic);
  const auto items = backlog_items_of_epic(backlog_folder, tasks_folder, trimmed);
  // An exception while the JSON is built becomes a failed outcome instead of escaping the handler.
  try {
    return tool_text_result(to_pretty_json(serialize_epic_context(trimmed, items)));
  } catch (const std::exception& error) {
    return fail(std::string("Failed to serialize epic context: ") + error.what());
  }
}

}  // namespace korvane::mcp
