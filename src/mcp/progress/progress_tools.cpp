// The progress tools' rows.
#include "mcp/progress/progress_tools.h"

namespace korvane::mcp {

void add_progress_tools(ToolTable& table) {
  table["korvane_report_progress"].handler = report_progress;
  table["korvane_request_changes"].handler = request_changes;
}

}  // namespace korvane::mcp
