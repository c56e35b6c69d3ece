// The one line an agent's pane shows when korvane's MCP server does not accept
// connections: the agent CLI itself starts without the server's tools and says
// nothing about it, so the builder would only see an agent that cannot report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace korvane::pty {

class PtySession;

// "korvane: this agent cannot reach korvane's tools: nothing accepts connections
// at 127.0.0.1:<port>, where korvane's MCP server should be. It runs without them."
// with a line end the terminal understands.
std::string unreachable_tools_line(std::uint16_t port);

// Probes the port and, when nothing accepts there, emits the line as the
// session's terminal output and keeps it in the session's output history (a pane
// opened later shows it too). Called before the session's reader starts, so the
// line comes before anything the agent prints. The session-start hook would
// otherwise wait its whole limit for a tools listing that cannot come, so the
// marker it waits for (`tools_listed_marker`, when the session has one) is
// written at once.
void announce_when_tools_unreachable(const platform::AppHandlePtr& app, PtySession& session, std::uint16_t port,
                                     const std::optional<std::filesystem::path>& tools_listed_marker);

}  // namespace korvane::pty
