// Rows are added here as the handlers of the tool families are built.
#include "mcp/tools/tool_table.h"

namespace korvane::mcp {

ToolTable build_tool_table() { return ToolTable{}; }

}  // namespace korvane::mcp
