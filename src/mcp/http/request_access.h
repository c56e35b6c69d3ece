// Request authentication: what the bearer token of a request makes it. It never
// refuses by itself; a request without a valid token is only marked read-only,
// and the handlers decide what such a request may do.
#pragma once

#include <optional>
#include <string_view>

#include "agents/tokens/agent_tokens.h"

namespace korvane::mcp {

enum class Access {
  read_only,     // no valid token: the mark the handlers look at
  orchestrator,  // the server's own token
  agent,         // a token bound to one agent session
};

struct RequestAccess {
  Access access = Access::read_only;
  std::optional<agent_tokens::AgentBinding> agent;  // with Access::agent

  bool read_only() const { return access == Access::read_only; }
};

// `authorization` is the first Authorization header of the request, if any.
RequestAccess authenticate(std::optional<std::string_view> authorization, std::string_view server_token,
                           const agent_tokens::AgentTokens& agent_tokens);

}  // namespace korvane::mcp
