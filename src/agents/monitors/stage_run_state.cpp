// Classifying a stage's run from its session's activity.
#include "agents/monitors/stage_run_state.h"

#include <array>
#include <algorithm>

namespace korvane::agent_monitors {
namespace {

// The agents see the tools with the client's prefix; the server's own names have none.
std::string_view bare_tool_name(std::string_view tool) {
  constexpr std::string_view kClientPrefix = "mcp__korvane__";
  if (tool.starts_with(kClientPrefix)) tool.remove_prefix(kClientPrefix.size());
  return tool;
}

}  // namespace

std::string_view stage_run_phase_word(StageRunPhase phase) {
  switch (phase) {
    case StageRunPhase::started: return "started";
    case StageRunPhase::working: return "working";
    case StageRunPhase::waiting_for_builder: return "waiting_for_builder";
    case StageRunPhase::no_first_call: return "no_first_call";
    case StageRunPhase::idle: return "idle";
    case StageRunPhase::failed: return "failed";
    case StageRunPhase::ended: return "ended";
  }
  return "started";
}

bool waits_on_builder(std::string_view tool) {
  static constexpr std::array<std::string_view, 3> kWaiting{"korvane_request_approval", "korvane_propose_backlog_items",
                                                            "korvane_validate_mermaid_diagram"};
  return std::find(kWaiting.begin(), kWaiting.end(), bare_tool_name(tool)) != kWaiting.end();
}

StageRunState classify_stage_run(const agent_tokens::AgentActivitySnapshot& activity, bool session_live,
                                 agent_tokens::ActivityTime now, const StageRunLimits& limits) {
  StageRunState state;
  state.started_at = activity.started_at;
  state.tools_listed = activity.tools_listed;
  const std::optional<agent_tokens::AgentCall>& latest = activity.open_call ? activity.open_call : activity.last_call;
  if (latest) {
    state.last_tool = latest->tool;
    state.last_call_at = latest->at;
  }
  const agent_tokens::ActivityTime quiet_since = latest ? latest->at : activity.started_at;
  // A clock set back (or a call noted a moment "after" now) counts as no time at all.
  const auto quiet = std::max(now - quiet_since, agent_tokens::ActivityTime::duration::zero());
  state.quiet_minutes = std::chrono::duration_cast<std::chrono::minutes>(quiet).count();

  const bool last_failed = !activity.open_call && activity.last_call && activity.last_call->error;
  if (last_failed) state.reason = activity.last_call->tool + ": " + *activity.last_call->error;

  if (!session_live) {
    state.phase = last_failed ? StageRunPhase::failed : StageRunPhase::ended;
    return state;
  }
  if (activity.open_call) {
    // A call being answered is progress however long it takes: the builder, or
    // korvane's own work, holds it.
    state.phase =
        waits_on_builder(activity.open_call->tool) ? StageRunPhase::waiting_for_builder : StageRunPhase::working;
    return state;
  }
  if (!activity.last_call) {
    state.phase = quiet >= limits.first_call_limit ? StageRunPhase::no_first_call : StageRunPhase::started;
    return state;
  }
  if (quiet < limits.idle_limit) {
    state.phase = StageRunPhase::working;
    return state;
  }
  // An agent that went quiet right after a failed call stopped at that failure.
  state.phase = last_failed ? StageRunPhase::failed : StageRunPhase::idle;
  return state;
}

}  // namespace korvane::agent_monitors
