// korvane_get_stage_status and korvane_get_project_status as rows of the
// dispatcher's table. Both only read, so they take no task lock.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_status_query_tools(ToolTable& table);

ToolOutcome get_stage_status(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome get_project_status(const platform::AppHandlePtr& app, const nlohmann::json& arguments);

// Two-space pretty JSON whose invalid UTF-8 (from files on disk) is replaced, never thrown on.
std::string status_document_text(const nlohmann::json& document);

}  // namespace korvane::mcp
