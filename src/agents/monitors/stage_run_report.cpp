// Finding a stage's session and writing its state for the page.
#include "agents/monitors/stage_run_report.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "agents/pty/pty_session.h"

namespace korvane::agent_monitors {
namespace {

// Limits shown in whole minutes, at least one: the page words them as "N minutes".
std::int64_t whole_minutes(std::chrono::milliseconds limit) {
  return std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::minutes>(limit).count());
}

}  // namespace

std::optional<StageRunReport> stage_run_report(state::AppState& state, std::string_view task_id, std::string_view stage,
                                               const app_services::Services& services) {
  std::shared_ptr<pty::PtySession> chosen;
  {
    auto manager = state.pty_manager.lock();
    if (manager.poisoned()) return std::nullopt;
    for (const auto& [id, session] : manager->sessions()) {
      if (session->task_id() != task_id || session->stage() != stage || !session->launch().activity) continue;
      const bool live = session->state() == pty::SessionState::live;
      const bool chosen_live = chosen && chosen->state() == pty::SessionState::live;
      if (!chosen || (live && !chosen_live) ||
          (live == chosen_live && session->started_at_secs() >= chosen->started_at_secs()))
        chosen = session;
    }
  }
  if (!chosen) return std::nullopt;
  const bool live = chosen->state() == pty::SessionState::live;
  return StageRunReport{chosen->session_id(),
                        classify_stage_run(chosen->launch().activity->snapshot(), live, services.clock.system(),
                                           services.monitor_timings.stage_run)};
}

std::string stage_run_report_json(const std::optional<StageRunReport>& report, const StageRunLimits& limits) {
  if (!report) return "null";
  const StageRunState& run = report->state;
  nlohmann::ordered_json object;
  object["sessionId"] = report->session_id;
  object["state"] = std::string(stage_run_phase_word(run.phase));
  object["lastTool"] = run.last_tool ? nlohmann::ordered_json(*run.last_tool) : nlohmann::ordered_json(nullptr);
  object["lastCallAt"] =
      run.last_call_at ? nlohmann::ordered_json(rfc3339_z(*run.last_call_at)) : nlohmann::ordered_json(nullptr);
  object["startedAt"] = rfc3339_z(run.started_at);
  object["quietMinutes"] = run.quiet_minutes;
  object["reason"] = run.reason ? nlohmann::ordered_json(*run.reason) : nlohmann::ordered_json(nullptr);
  object["idleLimitMinutes"] = whole_minutes(limits.idle_limit);
  object["firstCallLimitMinutes"] = whole_minutes(limits.first_call_limit);
  // A tool's error text may carry what an agent sent: bytes that are not UTF-8 are replaced, never thrown on.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace korvane::agent_monitors
