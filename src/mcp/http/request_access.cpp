// The server's token first, then the agents' tokens.
#include "mcp/http/request_access.h"

#include "agents/tokens/bearer_token.h"
#include "base/token_compare.h"

namespace korvane::mcp {

// Turns an Authorization header into an access level; a token matching both stores counts as
// orchestrator.
RequestAccess authenticate(std::optional<std::string_view> authorization, std::string_view server_token,
                           const agent_tokens::AgentTokens& agent_tokens) {
  auto presented = agent_tokens::presented_bearer_token(authorization);
  if (!presented) return {};
  // With no server token set this comparison is skipped, so not even an empty presented token
  // becomes orchestrator.
  if (!server_token.empty() && tokens_equal(*presented, server_token)) return {Access::orchestrator, std::nullopt};
  if (auto binding = agent_tokens.find(*presented)) return {Access::agent, std::move(binding)};
  return {};
}

}  // namespace korvane::mcp
