// What the application state keeps of the running MCP server.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "state/oneshot.h"

namespace korvane::mcp {

struct McpServerHandle {
  std::string token;  // the bearer token agents present
  std::uint16_t port = 0;
  // Destroyed with the handle, which closes the channel: the server's signal to shut down.
  oneshot::Sender<std::monostate> shutdown;
};

}  // namespace korvane::mcp
