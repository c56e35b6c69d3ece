// korvane_get_consolidation_context: the memory consolidator's working context
// for one task of the open project, built fresh at each call.
#include <nlohmann/json.hpp>

#include "mcp/context_tools/context_tools.h"
#include "mcp/tools/tool_arguments.h"
#include "knowledge/memory_consolidation/consolidation_context_document.h"

namespace korvane::mcp {

ToolOutcome get_consolidation_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  const std::string task_id = KORVANE_TRY(required_string_arg(arguments, "task_id"));
  const std::filesystem::path root = KORVANE_TRY(context_project_root(app));
  return tool_text_result(KORVANE_TRY(memory_consolidation::build_consolidation_context(root, task_id)));
}

}  // namespace korvane::mcp
