// korvane_report_progress and korvane_request_changes as rows of the dispatcher's table.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_progress_tools(ToolTable& table);

ToolOutcome report_progress(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome request_changes(const platform::AppHandlePtr& app, const nlohmann::json& arguments);

}  // namespace korvane::mcp
