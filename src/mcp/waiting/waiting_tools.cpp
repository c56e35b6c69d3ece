// The waiting tools' rows of the dispatcher's table.
#include "mcp/waiting/waiting_tools.h"

namespace korvane::mcp {

void add_waiting_tools(ToolTable& table, WaitingLimits limits) {
  table["korvane_request_approval"] = ToolEntry{{}, request_approval_tool()};
  table["korvane_propose_backlog_items"] = ToolEntry{{}, propose_backlog_items_tool(limits.proposal)};
  table["korvane_validate_mermaid_diagram"] = ToolEntry{{}, validate_mermaid_diagram_tool(limits.mermaid_validation)};
}

}  // namespace korvane::mcp
