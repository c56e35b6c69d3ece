// The one line an agent's pane shows when korvane's MCP server does not accept
// connections: the agent CLI itself starts without the server's tools and says
// nothing about it, so the builder would only see an agent that cannot report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace korvane::pty {

// "korvane: this agent cannot reach korvane's tools: nothing accepts connections
// at 127.0.0.1:<port>, where korvane's MCP server should be. It runs without them."
// with a line end the terminal understands.
std::string unreachable_tools_line(std::uint16_t port);

// Probes the port and, when nothing accepts there, emits the line as the
// session's terminal output. Called before the session's reader starts, so the
// line comes before anything the agent prints.
void announce_when_tools_unreachable(const platform::AppHandlePtr& app, std::string_view session_id,
                                     std::uint16_t port);

}  // namespace korvane::pty
