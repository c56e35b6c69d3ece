// The state of a task stage's run as the stage page asks for it: the stage's
// session in the terminal manager (its live one, else the latest it still
// holds), classified against the limits and the clock in force.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agents/monitors/monitor_timings.h"
#include "services/app_services/services.h"
#include "agents/monitors/stage_run_state.h"
#include "store/state/state.h"

namespace korvane::agent_monitors {

struct StageRunReport {
  std::string session_id;
  StageRunState state;
};

// None when the manager holds no session of the stage with korvane's tools, or
// its lock is poisoned (the page then keeps what it shows).
std::optional<StageRunReport> stage_run_report(state::AppState& state, std::string_view task_id, std::string_view stage,
                                               const app_services::Services& services);

// {"sessionId", "state", "lastTool", "lastCallAt", "startedAt", "quietMinutes",
// "reason", "idleLimitMinutes", "firstCallLimitMinutes"}, times in RFC 3339 with
// "Z" and absent values null; "null" for no report.
std::string stage_run_report_json(const std::optional<StageRunReport>& report, const StageRunLimits& limits);

}  // namespace korvane::agent_monitors
