// korvane_get_curator_context: the matrix curator's working context for the
// open project, built fresh at each call.
#include <nlohmann/json.hpp>

#include "knowledge/curator/curator_context.h"
#include "mcp/context_tools/context_tools.h"

namespace korvane::mcp {

ToolOutcome get_curator_context(const platform::AppHandlePtr& app, const nlohmann::json&) {
  const std::filesystem::path root = KORVANE_TRY(context_project_root(app));
  return tool_text_result(curator::build_curator_context(root));
}

}  // namespace korvane::mcp
