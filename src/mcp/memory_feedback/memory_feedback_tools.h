// korvane_memory_feedback and korvane_consolidation_complete as rows of the
// dispatcher's table. Both hold memory_store_mutex around their rewrites of
// the memory store, so feedback sweeps and history rows never lose each other.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_memory_feedback_tools(ToolTable& table);

ToolOutcome memory_feedback(const platform::AppHandlePtr& app, const nlohmann::json& arguments);
ToolOutcome consolidation_complete(const platform::AppHandlePtr& app, const nlohmann::json& arguments);

}  // namespace korvane::mcp
