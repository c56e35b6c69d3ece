// Where a stage's agent run stands, from what its session has done through
// korvane's tools: just started, working (its last call and when), waiting for
// the builder inside a waiting tool, never reaching korvane at all, quiet for
// longer than a limit, failed with the reason, or ended. The limits and the
// time "now" are handed in, so a test moves the clock instead of waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agents/tokens/agent_activity.h"
#include "store/app_services/timings.h"

namespace korvane::agent_monitors {

enum class StageRunPhase {
  started,              // live, no call yet, within the first-call limit
  working,              // live, a call within the idle limit or one still being answered
  waiting_for_builder,  // live, inside a tool that waits on the builder's answer
  no_first_call,        // live, no call at all within the first-call limit
  idle,                 // live, no call for the idle limit or longer
  failed,               // its last call failed and it went quiet or ended after it
  ended,                // the session is over without a failed last call
};

std::string_view stage_run_phase_word(StageRunPhase phase);

using StageRunLimits = app_services::StageRunLimits;

struct StageRunState {
  StageRunPhase phase = StageRunPhase::started;
  std::optional<std::string> last_tool;  // the open call's tool, else the last answered one's
  std::optional<agent_tokens::ActivityTime> last_call_at;
  agent_tokens::ActivityTime started_at;
  // Whole minutes since the last call (or the start, without one).
  std::int64_t quiet_minutes = 0;
  std::optional<std::string> reason;  // why a failed run failed
  bool tools_listed = false;          // the session's MCP client has listed korvane's tools
};

// Whether `tool` is one of korvane's tools that hold the call until the builder answers.
bool waits_on_builder(std::string_view tool);

StageRunState classify_stage_run(const agent_tokens::AgentActivitySnapshot& activity, bool session_live,
                                 agent_tokens::ActivityTime now, const StageRunLimits& limits);

}  // namespace korvane::agent_monitors
