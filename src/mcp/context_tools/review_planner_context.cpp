// korvane_get_review_planner_context: the planner's working context for the
// open project, built fresh for each call.
#include <nlohmann/json.hpp>

#include "mcp/context_tools/context_tools.h"
#include "reviews/planner/planner_context.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::mcp {

ToolOutcome get_review_planner_context(const platform::AppHandlePtr& app, const nlohmann::json&) {
  const auto state = KORVANE_TRY(context_state(app));
  const std::filesystem::path root = KORVANE_TRY(context_project_root(app));
  return tool_text_result(review_planner::build_review_planner_context(root, state->services()->git_time_limits));
}

}  // namespace korvane::mcp
