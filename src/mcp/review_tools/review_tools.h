// The code-review agents' tools, as rows of the dispatcher's table. None is
// bound to a task; every reader-modify-writer of the review store holds
// reviews_store_mutex for its whole store work.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_review_tools(ToolTable& table);

ToolOutcome report_finding(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome report_validation_outcome(const platform::AppHandlePtr& app, const nlohmann::json& arguments);

}  // namespace korvane::mcp
