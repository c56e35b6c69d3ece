// The three tools that wait on the builder, as rows of the dispatcher's table:
// korvane_request_approval, korvane_propose_backlog_items and
// korvane_validate_mermaid_diagram. Each registers its pending request before
// it tells the front end, so an answer given at once is never lost.
#pragma once

#include <chrono>

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

// How long the bounded waits last; an approval waits without a limit.
struct WaitingLimits {
  std::chrono::milliseconds proposal{std::chrono::seconds(3)};
  std::chrono::milliseconds mermaid_validation{std::chrono::seconds(20)};
};

// The text a waiting call answers when its caller's stream ended first.
inline constexpr std::string_view kWaitAbandonedText = "Tool call abandoned: the client's event stream ended";

void add_waiting_tools(ToolTable& table, WaitingLimits limits = {});

// The rows one by one, for the table above.
WaitingToolHandler request_approval_tool();
WaitingToolHandler propose_backlog_items_tool(std::chrono::milliseconds limit);
WaitingToolHandler validate_mermaid_diagram_tool(std::chrono::milliseconds limit);

}  // namespace korvane::mcp
