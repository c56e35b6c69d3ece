// The approval tools' rows.
#include "mcp/approvals/approval_tools.h"

namespace korvane::mcp {

// Points the four approval tool names at their handlers; only the handler member of each row is
// set here.
void add_approval_tools(ToolTable& table) {
  table["korvane_request_phase_approval"].handler = request_phase_approval;
  table["korvane_revision_complete"].handler = revision_complete;
  table["korvane_approve_section"].handler = approve_section;
  table["korvane_report_blocker"].handler = report_blocker;
}

}  // namespace korvane::mcp
