// korvane_get_stage_context and korvane_get_chat_context: the stage agent's
// and the chat agent's documents, assembled by the stage prompt builders.
#include <nlohmann/json.hpp>

#include "mcp/context_tools/context_tools.h"
#include "mcp/tools/task_dir.h"
#include "mcp/tools/tool_arguments.h"
#include "pipeline/stage_prompt/project_context.h"
#include "pipeline/stage_prompt/stage_context.h"
#include "store/task_store/state_file.h"

namespace korvane::mcp {

ToolOutcome get_stage_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  auto state = KORVANE_TRY(context_state(app));
  const std::filesystem::path task_folder = KORVANE_TRY(resolve_task_dir(*state, task_id));
  const records::StateJson task_state = KORVANE_TRY(task_store::read_state_json(task_folder));
  // Above the task folder come tasks, then .korvane, then the project root.
  const std::filesystem::path root = task_folder.parent_path().parent_path().parent_path();
  return tool_text_result(KORVANE_TRY(stage_prompt::build_stage_context(*state, root, task_id, task_state.stage)));
}

ToolOutcome get_chat_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  // The chat id names the calling chat only; the project block is the same for every chat.
  KORVANE_TRY(required_string_arg(arguments, "chat_id"));
  const std::filesystem::path root = KORVANE_TRY(context_project_root(app));
  return tool_text_result(stage_prompt::project_context_block(root));
}

}  // namespace korvane::mcp
