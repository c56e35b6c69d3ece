// The tools a chat or build agent may not use, in the order the agent CLI is
// given them (`--disallowedTools`). MCP tools are named as the agent CLI
// addresses them, "mcp__korvane__<tool>".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane::chat_launch {

inline constexpr std::string_view kMcpToolPrefix = "mcp__korvane__";

// The thirteen tools that drive the task pipeline; neither a chat nor a build
// may move tasks.
std::vector<std::string> orchestration_denied_tools();

// A chat only reads and talks: the agent CLI's editing, shell, sub-agent and
// plan-exit tools, the thirteen pipeline tools, then the thirty-seven tools of
// stage, review, grooming and memory agents.
std::vector<std::string> chat_denied_tools();

}  // namespace korvane::chat_launch
