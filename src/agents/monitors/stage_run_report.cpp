// Finding a stage's session and writing its state for the page.
#include "agents/monitors/stage_run_report.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "agents/pty/pty_session.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::agent_monitors {
namespace {

// Limits shown in whole minutes, at least one: the page words them as "N minutes".
std::int64_t whole_minutes(std::chrono::milliseconds limit) {
  return std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::minutes>(limit).count());
}

std::optional<records::StateJson> task_state_of(state::AppState& state, std::string_view task_id) {
  auto folder = task_store::existing_task_folder(state, task_id);
  if (!folder) return std::nullopt;
  auto task = task_store::read_state_json(*folder);
  if (!task) return std::nullopt;
  return std::move(*task);
}

std::optional<std::uint32_t> unsigned_member(const nlohmann::json& event, const char* key) {
  auto found = event.find(key);
  if (found == event.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint32_t>();
}

std::string text_member(const nlohmann::json& event, const char* key) {
  auto found = event.find(key);
  return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The exit of the agent that `session_id` was started to replace, from its "agent_retry" record.
std::optional<std::uint32_t> replaced_exit_code(const records::StateJson& task, std::string_view session_id) {
  for (auto event = task.events.rbegin(); event != task.events.rend(); ++event)
    if (event->is_object() && text_member(*event, "type") == "agent_retry" &&
        text_member(*event, "new_session_id") == session_id)
      return unsigned_member(*event, "original_exit_code");
  return std::nullopt;
}

// The stage failed on its agent's crash (the last of its retries): its newest
// "agent_exited" of the stage ended it, and nothing has started the stage since.
std::optional<StageRunReport> failed_run(const records::StateJson& task, std::string_view stage,
                                         agent_tokens::ActivityTime now) {
  if (task.stage != stage || !task.stages) return std::nullopt;
  auto entry = task.stages->find(std::string(stage));
  if (entry == task.stages->end() || entry->second.status != records::StageStatus::failed) return std::nullopt;
  for (auto event = task.events.rbegin(); event != task.events.rend(); ++event) {
    if (!event->is_object()) continue;
    const std::string type = text_member(*event, "type");
    if (type == "stage_agent_started" && text_member(*event, "stage") == stage) return std::nullopt;
    if (type != "agent_exited" || text_member(*event, "stage") != stage) continue;
    const auto exit_code = unsigned_member(*event, "exit_code").value_or(0);
    const bool timed_out = event->value("timed_out", false);
    if (exit_code == 0 && !timed_out) return std::nullopt;
    const auto retries = unsigned_member(*event, "retry_count").value_or(0);
    StageRunReport report{.session_id = text_member(*event, "session_id")};
    report.state.phase = StageRunPhase::failed;
    report.state.started_at = now;
    if (auto at = parse_rfc3339(text_member(*event, "timestamp")))
      report.state.started_at = std::chrono::time_point_cast<agent_tokens::ActivityTime::duration>(*at);
    std::string reason =
        timed_out ? "The agent timed out" : "The agent stopped (exit " + std::to_string(exit_code) + ")";
    if (retries > 0) reason += " after " + std::to_string(retries) + (retries == 1 ? " retry" : " retries");
    report.state.reason = reason + ".";
    if (retries > 0) report.retry = StageRunRetry{retries, retries, exit_code};
    return report;
  }
  return std::nullopt;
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
      // Among equally live ones the newest: a retry or a restart replaced the others.
      if (!chosen || (live && !chosen_live) || (live == chosen_live && session->start_order() > chosen->start_order()))
        chosen = session;
    }
  }
  const auto now = services.clock.system();
  if (!chosen) {
    auto task = task_state_of(state, task_id);
    return task ? failed_run(*task, stage, now) : std::nullopt;
  }
  const bool live = chosen->state() == pty::SessionState::live;
  StageRunReport report{chosen->session_id(), classify_stage_run(chosen->launch().activity->snapshot(), live, now,
                                                                 services.monitor_timings.stage_run)};
  const pty::SessionLaunch& launch = chosen->launch();
  if (launch.retry_count > 0) {
    auto task = task_state_of(state, task_id);
    report.retry = StageRunRetry{launch.retry_count, launch.max_retries,
                                 task ? replaced_exit_code(*task, report.session_id) : std::nullopt};
  }
  return report;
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
  object["toolsListed"] = run.tools_listed;
  object["idleLimitMinutes"] = whole_minutes(limits.idle_limit);
  object["firstCallLimitMinutes"] = whole_minutes(limits.first_call_limit);
  if (report->retry) {
    object["retry"] = {{"attempt", report->retry->attempt},
                       {"of", report->retry->of},
                       {"exitCode", report->retry->exit_code ? nlohmann::ordered_json(*report->retry->exit_code)
                                                             : nlohmann::ordered_json(nullptr)}};
  } else {
    object["retry"] = nullptr;
  }
  // A tool's error text may carry what an agent sent: bytes that are not UTF-8 are replaced, never thrown on.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace korvane::agent_monitors
