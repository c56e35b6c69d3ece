// What the application state keeps of the running MCP server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "store/state/oneshot.h"

namespace korvane::agent_tokens {
class AgentTokens;
}  // namespace korvane::agent_tokens

namespace korvane::mcp {

struct McpServerHandle {
  // The server's own bearer token: the orchestrating client's, written into .mcp-port.
  std::string token;
  std::uint16_t port = 0;
  // Destroyed with the handle, which closes the channel: the server's signal to shut down.
  oneshot::Sender<std::monostate> shutdown;
  // The tokens of the agents korvane starts, each bound to its task and stage.
  std::shared_ptr<agent_tokens::AgentTokens> agent_tokens;
};

}  // namespace korvane::mcp
