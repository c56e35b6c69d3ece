// Keeping an agent's calls, one lock for each change.
#include "agents/tokens/agent_activity.h"

namespace korvane::agent_tokens {

void AgentActivity::call_began(std::string tool, ActivityTime at) {
  const std::lock_guard lock(mutex_);
  ++calls_;
  ++open_;
  open_call_ = AgentCall{std::move(tool), at, std::nullopt};
}

void AgentActivity::call_ended(std::string tool, ActivityTime at, std::optional<std::string> error) {
  const std::lock_guard lock(mutex_);
  if (open_ > 0) --open_;
  // With overlapping calls the latest begun stays named until none is unanswered.
  if (open_ == 0) open_call_.reset();
  last_call_ = AgentCall{std::move(tool), at, std::move(error)};
}

void AgentActivity::tools_were_listed() {
  const std::lock_guard lock(mutex_);
  tools_listed_ = true;
}

AgentActivitySnapshot AgentActivity::snapshot() const {
  const std::lock_guard lock(mutex_);
  return {started_at_, calls_, open_call_, last_call_, tools_listed_};
}

}  // namespace korvane::agent_tokens
