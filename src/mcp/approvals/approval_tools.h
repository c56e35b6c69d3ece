// The approval tools as rows of the dispatcher's table: korvane_request_phase_approval,
// korvane_revision_complete, korvane_approve_section and korvane_report_blocker.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_approval_tools(ToolTable& table);

ToolOutcome request_phase_approval(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome revision_complete(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome approve_section(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome report_blocker(const platform::AppHandlePtr& app, const nlohmann::json& arguments);

}  // namespace korvane::mcp
