// The end-reason rule and the agent_exited record.
#include "agents/pty/session_end.h"

#include <array>

#include <nlohmann/json.hpp>

#include "store/task_store/state_file.h"
#include "store/task_store/task_events.h"

namespace korvane::pty {
namespace {

constexpr std::array<std::string_view, 5> kCompletionEvents = {"scope_approved", "phase_complete", "task_completed",
                                                               "revision_completed", "stage_work_complete"};

bool is_completion_event(const nlohmann::json& event) {
  if (!event.is_object()) return false;
  auto type = event.find("type");
  if (type == event.end() || !type->is_string()) return false;
  return std::ranges::find(kCompletionEvents, type->get_ref<const std::string&>()) != kCompletionEvents.end();
}

// Byte order: with the fixed "%Y-%m-%dT%H:%M:%SZ" form, order in time at whole
// seconds, so an event of the spawn's own second counts as not older.
std::string_view timestamp_of(const nlohmann::json& event) {
  auto stamp = event.find("timestamp");
  if (stamp == event.end() || !stamp->is_string()) return {};
  return stamp->get_ref<const std::string&>();
}

}  // namespace

records::SessionEndStatus end_reason_from_flags(bool was_killed, bool timed_out, std::uint32_t exit_code) {
  using records::SessionEndStatus;
  if (was_killed) return SessionEndStatus::aborted;
  if (timed_out) return SessionEndStatus::timed_out;
  if (exit_code != 0) return SessionEndStatus::crashed;
  return SessionEndStatus::completed;
}

records::SessionEndStatus classify_session_end(const records::StateJson& state, std::string_view started_at,
                                               bool was_killed, bool timed_out, std::uint32_t exit_code) {
  for (const auto& event : state.events)
    if (is_completion_event(event) && timestamp_of(event) >= started_at) return records::SessionEndStatus::completed;
  return end_reason_from_flags(was_killed, timed_out, exit_code);
}

Result<records::SessionEndStatus> record_agent_exit(const std::filesystem::path& task_folder, const AgentExit& exit,
                                                    std::string_view started_at) {
  auto reason = records::SessionEndStatus::completed;
  KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& state) -> Result<void> {
    reason = classify_session_end(state, started_at, exit.was_killed, exit.timed_out, exit.exit_code);
    if (!exit.was_killed && exit.exit_code != 0 && state.stages) {
      auto stage = state.stages->find(state.stage);
      // A stage sent back for changes was still at work too: its agent was making them.
      if (stage != state.stages->end() && (stage->second.status == records::StageStatus::in_progress ||
                                           stage->second.status == records::StageStatus::changes_requested)) {
        stage->second.status = records::StageStatus::failed;
        // A crash that fails the stage is never reported as completed because an
        // earlier phase recorded its completion.
        if (reason == records::SessionEndStatus::completed) reason = records::SessionEndStatus::crashed;
      }
    }
    // The reason goes with the record, so a page opened after the end (a reload, a
    // restart) tells the run's end as the live exit event told it.
    task_store::append_task_event(state, "agent_exited",
                                  {{"session_id", exit.session_id},
                                   {"exit_code", exit.exit_code},
                                   {"timed_out", exit.timed_out},
                                   {"stage", exit.stage},
                                   {"retry_count", exit.retry_count},
                                   {"reason", std::string(records::session_end_status_text(reason))}});
    // Only a stop is told apart: a run that completed before the quit ended on its own.
    if (exit.ended_with_app && reason == records::SessionEndStatus::aborted)
      state.events.back()["ended_with_app"] = true;
    return {};
  }));
  return reason;
}

}  // namespace korvane::pty
