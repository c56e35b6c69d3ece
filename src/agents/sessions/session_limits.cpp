// The session cap and retry budget of agent launches.
#include "agents/sessions/session_limits.h"

#include <optional>

#include "store/config/config_file.h"
#include "store/session_cap/session_cap.h"
#include "store/state/state.h"

namespace korvane::agent_sessions {
namespace {

std::optional<config::ConcurrencyConfig> project_concurrency(state::AppState& state) {
  auto root = state.current_repo_path();
  if (!root) return std::nullopt;
  auto loaded = config::load_config(*root / ".korvane");
  if (!loaded) return std::nullopt;
  return loaded->concurrency;
}

}  // namespace

std::uint32_t max_concurrent_sessions(state::AppState& state) {
  // Read once: the process's environment does not change under a running app.
  static const std::uint32_t from_environment = max_sessions_from_env();
  if (auto section = project_concurrency(state)) return section->max_processes;
  return from_environment;
}

std::uint32_t max_agent_retries(state::AppState& state) {
  if (auto section = project_concurrency(state)) return section->max_retries;
  return 2;
}

}  // namespace korvane::agent_sessions
