// korvane_submit_manual_tests as a row of the dispatcher's table: the steps
// the builder verifies by hand before the current phase is approved, recorded
// as a manual_tests task event and shown as a checklist.
#pragma once

#include <string>
#include <string_view>

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

void add_manual_tests_tool(ToolTable& table);

ToolOutcome submit_manual_tests(const platform::AppHandlePtr& app, const nlohmann::json& arguments);

// A title that starts "Phase", spaces or tabs, digits and a colon loses that
// prefix and the spaces and tabs after it; any other title is kept as it is.
std::string phase_title_without_heading(std::string_view title);

}  // namespace korvane::mcp
