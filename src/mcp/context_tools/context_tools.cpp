// The context tools' rows of the dispatcher's table and what they share.
#include "mcp/context_tools/context_tools.h"

#include "store/state/state.h"

namespace korvane::mcp {

// Ties the context tools' names to their handlers and holds the two lookups that handlers share.
// context_project_root goes through context_state, so a call without an app handle or state is
// refused with the same text before a project path is asked for.
Result<std::shared_ptr<state::AppState>> context_state(const platform::AppHandlePtr& app) {
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return fail(std::string(kNoApplicationState));
  return state;
}

// The path is asked of the state at each call and not kept here, so a handler should fetch it anew
// each time.
Result<std::filesystem::path> context_project_root(const platform::AppHandlePtr& app) {
  auto state = KORVANE_TRY(context_state(app));
  return state->current_repo_path();
}

// Only the handler of each row is set here; a name must match the one agents call, letter for
// letter.
void add_context_tools(ToolTable& table) {
  table["korvane_get_stage_context"].handler = get_stage_context;
  table["korvane_get_chat_context"].handler = get_chat_context;
  table["korvane_get_review_context"].handler = get_review_context;
  table["korvane_get_epic_context"].handler = get_epic_context;
  table["korvane_get_ops_rules_context"].handler = get_ops_rules_context;
  table["korvane_get_design_system_context"].handler = get_design_system_context;
  table["korvane_get_project_profile_context"].handler = get_project_profile_context;
  table["korvane_get_task_suggestions_context"].handler = get_task_suggestions_context;
  table["korvane_get_consolidation_context"].handler = get_consolidation_context;
  table["korvane_get_review_planner_context"].handler = get_review_planner_context;
  table["korvane_get_curator_context"].handler = get_curator_context;
  table["korvane_get_backlog_context"].handler = get_backlog_context;
}

}  // namespace korvane::mcp
