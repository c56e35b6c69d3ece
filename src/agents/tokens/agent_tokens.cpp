// The registry of agent tokens and its way in through the application state.
#include "agents/tokens/agent_tokens.h"

#include "agents/tokens/bearer_token.h"
#include "base/token_compare.h"
#include "store/state/state.h"

namespace korvane::agent_tokens {

Result<std::string> AgentTokens::issue(AgentBinding binding) {
  auto token = KORVANE_TRY(generate_mcp_token());
  std::lock_guard held(mutex_);
  bindings_.insert_or_assign(token, std::move(binding));
  return token;
}

void AgentTokens::revoke(std::string_view token) {
  std::lock_guard held(mutex_);
  if (auto found = bindings_.find(token); found != bindings_.end()) bindings_.erase(found);
}

std::optional<AgentBinding> AgentTokens::find(std::string_view presented) const {
  std::lock_guard held(mutex_);
  // No early exit and no ordered look-up: which stored token matched, or how
  // close a guess came, must not show in the time taken.
  const AgentBinding* match = nullptr;
  for (const auto& [token, binding] : bindings_) {
    if (tokens_equal(presented, token)) match = &binding;
  }
  if (!match) return std::nullopt;
  return *match;
}

std::size_t AgentTokens::size() const {
  std::lock_guard held(mutex_);
  return bindings_.size();
}

namespace {

std::shared_ptr<AgentTokens> registry_of(state::AppState& state) {
  auto handle = state.mcp_handle.lock();
  if (handle.poisoned() || !handle->has_value()) return nullptr;
  return (*handle)->agent_tokens;
}

}  // namespace

Result<std::string> issue_agent_token(state::AppState& state, AgentBinding binding) {
  auto registry = registry_of(state);
  if (!registry) return fail(std::string(state::kMcpServerNotStarted));
  return registry->issue(std::move(binding));
}

void revoke_agent_token(state::AppState& state, std::string_view token) {
  if (auto registry = registry_of(state)) registry->revoke(token);
}

}  // namespace korvane::agent_tokens
