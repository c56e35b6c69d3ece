// The MCP tool catalogue: the 73 tool definitions that tools/list sends, in their
// fixed order, with the read-only hint on the tools the tool sets mark read-only.
#pragma once

#include <vector>

#include "mcp/rpc/protocol_records.h"

namespace korvane::mcp {

// A new list of the 73 entries in catalogue order, owned by the caller.
std::vector<McpToolDefinition> build_tool_catalogue();

}  // namespace korvane::mcp
