// The backlog grooming agent's tools, as rows of the dispatcher's table:
// korvane_list_backlog_candidates, korvane_update_backlog_item and
// korvane_complete_grooming. None is bound to a task; each item change holds
// the item file's lock for its load, change and rewrite.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_backlog_tools(ToolTable& table);

ToolOutcome list_backlog_candidates(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome update_backlog_item_tool(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome complete_grooming(const platform::AppHandlePtr& app, const nlohmann::json& arguments);

}  // namespace korvane::mcp
