// The fixed catalogue of the MCP resources, as resources/list returns it.
#pragma once

#include <vector>

#include "mcp/rpc/protocol_records.h"

namespace korvane::mcp {

// The six resources, always in this order; the task URIs keep "{id}" for the
// client to fill in.
std::vector<McpResource> list_mcp_resources();

}  // namespace korvane::mcp
