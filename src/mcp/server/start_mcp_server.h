// The application's MCP server: started once at start-up, told to the rest of
// the application through the state's handle and the open project's port file.
#pragma once

#include <memory>

#include "base/result.h"
#include "mcp/server/mcp_server.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::mcp {

// Makes the token, starts the server with `options` (whose token and agent
// tokens it fills in), stores the handle and then writes the port file of the
// open project, if any. The server is kept for the life of the process; a
// message through the handle's shutdown sender stops it.
Result<std::shared_ptr<McpServer>> start_app_mcp_server(state::AppState& state, ServerOptions options);

// The setup hook's step, on a worker thread: the server with `dispatcher`
// (none: one without tools or resources); reports "MCP server started on port
// <port>" or "Failed to start MCP server: <message>" on standard error and returns.
void start_mcp_server(const platform::AppHandlePtr& app, std::shared_ptr<McpDispatcher> dispatcher);
void start_mcp_server(const platform::AppHandlePtr& app);

}  // namespace korvane::mcp
