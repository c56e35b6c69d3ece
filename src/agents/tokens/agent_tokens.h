// Tokens bound to agent sessions: every agent korvane starts gets a token of its
// own, bound to its task, stage and role. A request that presents one is the
// agent's whatever address it chose, so an agent cannot pass for the
// orchestrating client (whose token is the server's own, in `.mcp-port`).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "agents/tokens/agent_binding.h"

namespace korvane::state {
class AppState;
}

namespace korvane::agent_tokens {

class AgentTokens {
 public:
  // A new token bound to `binding`, valid until revoked.
  Result<std::string> issue(AgentBinding binding);
  void revoke(std::string_view token);
  // The binding of a presented token; every stored token is compared in constant time.
  std::optional<AgentBinding> find(std::string_view presented) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, AgentBinding, std::less<>> bindings_;
};

// The running server's registry, for agent launchers; "MCP server not started"
// before the server's handle is stored.
Result<std::string> issue_agent_token(state::AppState& state, AgentBinding binding);
// Nothing happens when the server is not running or the token is unknown.
void revoke_agent_token(state::AppState& state, std::string_view token);

}  // namespace korvane::agent_tokens
