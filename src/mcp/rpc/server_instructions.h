// The two fixed operating guides that "initialize" hands to MCP clients: one
// for the stage agents korvane starts, one for clients that drive tasks from outside.
#pragma once

#include <string_view>

namespace korvane::mcp {

std::string_view stage_agent_instructions();
std::string_view orchestrator_instructions();

}  // namespace korvane::mcp
