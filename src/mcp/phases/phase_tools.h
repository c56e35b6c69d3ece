// The tools of an implementation phase, as rows of the dispatcher's table.
#pragma once

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

// korvane_report_test_results, korvane_phase_complete, korvane_amend_phase_plan.
void add_phase_tools(ToolTable& table);

// korvane_amend_phase_plan alone.
void add_plan_amendment_tool(ToolTable& table);

}  // namespace korvane::mcp
