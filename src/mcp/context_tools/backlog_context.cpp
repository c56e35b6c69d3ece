// korvane_get_backlog_context: the grooming agent's item, its raw paste and the project facts.
#include <nlohmann/json.hpp>

#include "pipeline/backlog_grooming/grooming_context.h"
#include "mcp/context_tools/context_tools.h"
#include "mcp/tools/tool_arguments.h"

namespace korvane::mcp {

ToolOutcome get_backlog_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  const std::string grooming_id = KORVANE_TRY(required_string_arg(arguments, "grooming_id"));
  const std::filesystem::path root = KORVANE_TRY(context_project_root(app));
  return tool_text_result(KORVANE_TRY(backlog_grooming::build_grooming_context(root, grooming_id)));
}

}  // namespace korvane::mcp
