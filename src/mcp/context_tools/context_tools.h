// The twelve context tools, as rows of the dispatcher's table. None writes:
// each reads the project and answers one text. Which agent may call which one
// is the dispatcher's check (context_tool_refusal), not the handlers'.
#pragma once

#include <filesystem>
#include <memory>

#include "base/result.h"
#include "mcp/tools/tool_handler.h"

namespace korvane::state {
class AppState;
}

namespace korvane::mcp {

void add_context_tools(ToolTable& table);

ToolOutcome get_stage_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome get_chat_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome get_review_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome get_epic_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome get_ops_rules_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome get_design_system_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome get_project_profile_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome get_task_suggestions_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome get_review_planner_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome get_curator_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome get_consolidation_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome get_backlog_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments);

// The state of the handle: kNoApplicationState without one.
Result<std::shared_ptr<state::AppState>> context_state(const platform::AppHandlePtr& app);
// The open project's root, or current_repo_path's error.
Result<std::filesystem::path> context_project_root(const platform::AppHandlePtr& app);

}  // namespace korvane::mcp
