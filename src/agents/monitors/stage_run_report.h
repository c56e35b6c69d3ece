// The state of a task stage's run as the stage page asks for it: the stage's
// session in the terminal manager (its live one, else the latest it still
// holds), classified against the limits and the clock in force, with the
// crash it replaced when it is a retry; without one, the stage's run that
// crashed for the last time and failed the stage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agents/monitors/monitor_timings.h"
#include "store/app_services/services.h"
#include "agents/monitors/stage_run_state.h"
#include "store/state/state.h"

namespace korvane::agent_monitors {

// A retried agent: retry `attempt` of `of`, after an agent that ended with `exit_code`.
struct StageRunRetry {
  std::uint32_t attempt = 0;
  std::uint32_t of = 0;
  std::optional<std::uint32_t> exit_code;  // none when the task's state does not say
  bool operator==(const StageRunRetry&) const = default;
};

struct StageRunReport {
  std::string session_id;
  StageRunState state;
  std::optional<StageRunRetry> retry;
};

// None when the manager holds no session of the stage with korvane's tools and
// the stage has not failed on its agent's crash, or the manager's lock is
// poisoned (the page then keeps what it shows). A failed stage's report is
// failed, with "The agent stopped (exit N)" (or "The agent timed out") and the
// retries spent as its reason.
std::optional<StageRunReport> stage_run_report(state::AppState& state, std::string_view task_id, std::string_view stage,
                                               const app_services::Services& services);

// {"sessionId", "state", "lastTool", "lastCallAt", "startedAt", "quietMinutes",
// "reason", "idleLimitMinutes", "firstCallLimitMinutes", "retry": {"attempt",
// "of", "exitCode"}}, times in RFC 3339 with "Z" and absent values null; "null"
// for no report.
std::string stage_run_report_json(const std::optional<StageRunReport>& report, const StageRunLimits& limits);

}  // namespace korvane::agent_monitors
