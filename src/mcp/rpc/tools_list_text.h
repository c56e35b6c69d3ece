// The result object of tools/list, {"tools":[…]}, written as compact text.
#pragma once

#include <string>
#include <vector>

#include "mcp/rpc/protocol_records.h"

namespace korvane::mcp {

std::string tools_list_result_text(const std::vector<McpToolDefinition>& tools);

}  // namespace korvane::mcp
