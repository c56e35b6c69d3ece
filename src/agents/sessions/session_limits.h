// How many agent sessions may run at once and how often a crashed stage agent
// is retried: the project's configuration first, then the environment, then
// the defaults 50 and 2.
#pragma once

#include <cstdint>

namespace korvane::state {
class AppState;
}

namespace korvane::agent_sessions {

// The open project's `concurrency.max_processes` when its configuration loads
// and has the section; otherwise KORVANE_MAX_CONCURRENT_SESSIONS as read once
// at start (50 when unset or not a number).
std::uint32_t max_concurrent_sessions(state::AppState& state);

// `concurrency.max_retries` of the open project's configuration; 2 without one.
std::uint32_t max_agent_retries(state::AppState& state);

}  // namespace korvane::agent_sessions
