// The code-review agents' tools, as rows of the dispatcher's table. None is
// bound to a task; every reader-modify-writer of the review store holds
// reviews_store_mutex for its whole store work.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::records {
struct ReviewPlan;
}

namespace korvane::mcp {

void add_review_tools(ToolTable& table);

ToolOutcome report_finding(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
// Held to the caller's own lens when an agent's token makes the call.
ToolOutcome report_validation_outcome(const platform::AppHandlePtr& app, const nlohmann::json& arguments,
                                      const RequestAccess& access);
ToolOutcome complete_review_run(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome submit_review_report(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome submit_review_plan(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome submit_taxonomy(const platform::AppHandlePtr& app, const nlohmann::json& arguments);

// korvane:review-plan-changed with the plan, status "completed" and no error.
void emit_review_plan_completed(const platform::AppHandlePtr& app, const records::ReviewPlan& plan);

}  // namespace korvane::mcp
