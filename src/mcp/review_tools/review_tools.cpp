// The review tools' rows of the dispatcher's table.
#include "mcp/review_tools/review_tools.h"

namespace korvane::mcp {

void add_review_tools(ToolTable& table) {
  table["korvane_report_finding"].handler = report_finding;
  table["korvane_report_validation_outcome"].handler = report_validation_outcome;
}

}  // namespace korvane::mcp
