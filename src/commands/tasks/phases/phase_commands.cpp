// Implementation phase commands.
#include "commands/tasks/phases/phase_commands.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "agents/sessions/agent_launcher.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "agents/pty/session_input.h"
#include "records/task_id/task_id.h"
#include "pipeline/stage_pipeline/handoff/phase_approval.h"
#include "store/state/state.h"
#include "store/task_store/closed_task.h"
#include "store/task_store/foreign_task.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_events.h"
#include "store/task_store/task_folder.h"
#include "services/telemetry/telemetry.h"

namespace korvane::commands::tasks {
namespace {

// The title of the newest approval request of the phase; empty when it has none.
std::string requested_phase_title(const std::vector<nlohmann::json>& events, std::uint32_t phase) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (!stage_pipeline::is_phase_event(*it, "phase_awaiting_approval", phase)) continue;
    auto title = it->find("phase_title");
    return title != it->end() && title->is_string() ? title->get<std::string>() : std::string();
  }
  return {};
}

}  // namespace

Result<records::TaskDetail> approve_phase(const platform::AppHandlePtr& app, state::AppState& state,
                                          std::string_view id, std::uint32_t phase,
                                          std::optional<std::vector<std::int64_t>> checked_indices) {
  KORVANE_TRY(validate_task_id(id));
  const auto folder = KORVANE_TRY(task_store::task_folder_to_move(state, id));
  // The answer is the task as load_task reads it: a task it cannot read is
  // refused before anything is written, so a retry does not apply it twice.
  (void)KORVANE_TRY(task_store::load_task(folder));
  const auto task = KORVANE_TRY(task_store::read_state_json(folder));
  const bool approved_before = std::any_of(task.events.begin(), task.events.end(), [&](const nlohmann::json& event) {
    return stage_pipeline::is_phase_event(event, "phase_approved", phase);
  });
  // A window showing an older phase must not approve it in place of the current one;
  // a repeat of an approval already made stays the no-op it always was.
  if (!approved_before) {
    // Refused before the task's agents are stopped: a refusal changes nothing.
    KORVANE_TRY(stage_pipeline::check_phase_in_plan(phase, task.total_phases));
    if (phase != task.phase)
      return fail("Cannot approve phase " + std::to_string(std::uint64_t{phase} + 1) + ": the task is on phase " +
                  std::to_string(std::uint64_t{task.phase} + 1));
  }
  // A phase approved before may already have the next phase's implementer at work.
  if (!approved_before) KORVANE_TRY(state.stop_task_sessions(id));

  const std::string task_id(id);
  auto start_next_phase = [&]() -> Result<std::string> {
    auto started = KORVANE_TRY(agent_sessions::start_stage_agent_core(app, state, task_id, "implementation",
                                                                      std::string("continue"), std::nullopt));
    return started.session_id;
  };
  const auto root = KORVANE_TRY(state.current_repo_path());
  KORVANE_TRY(stage_pipeline::approve_phase(root, folder, id, phase, checked_indices, app, start_next_phase));
  telemetry::track(state, "phase.approved", {{"task_id", id}, {"phase", phase}});
  return task_store::load_task(folder);
}

Result<records::TaskDetail> request_phase_changes(const platform::AppHandlePtr& app, state::AppState& state,
                                                  std::string_view id, std::uint32_t phase, std::string_view feedback) {
  KORVANE_TRY(validate_task_id(id));
  if (trim_white_space(feedback).empty()) return fail("Feedback cannot be empty");
  const auto folder = KORVANE_TRY(task_store::task_folder_to_move(state, id));
  (void)KORVANE_TRY(task_store::load_task(folder));  // refused before anything is typed or written
  // Terminal trouble never fails the request: with no agent to hear it, the
  // change request is only recorded.
  (void)pty::type_into_task_session(state, id, feedback, std::nullopt);
  KORVANE_TRY(record_phase_changes_requested(folder, id, phase, feedback, app));
  return task_store::load_task(folder);
}

Result<void> record_phase_changes_requested(const std::filesystem::path& task_folder, std::string_view task_id,
                                            std::uint32_t phase, std::string_view feedback,
                                            const platform::AppHandlePtr& app) {
  const std::string now = now_iso8601();
  KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& task) -> Result<void> {
    const std::string title = requested_phase_title(task.events, phase);
    task_store::append_task_event(
        task, "phase_changes_requested",
        {{"phase", phase}, {"phase_title", title}, {"feedback", feedback}, {"timestamp", now}});
    return {};
  }));
  if (app) {
    emit_to_frontend(app, "korvane:phase-changes-requested",
                     {{"taskId", task_id}, {"phase", phase}, {"feedback", feedback}, {"occurredAt", now}});
  }
  return {};
}

Result<records::TaskDetail> advance_phase(state::AppState& state, std::string_view id, std::string_view notes) {
  KORVANE_TRY(validate_task_id(id));
  const auto folder = KORVANE_TRY(task_store::task_folder_to_move(state, id));
  (void)KORVANE_TRY(task_store::load_task(folder));  // refused before anything is written
  KORVANE_TRY(task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
    if (task.phase >= task.total_phases) {
      return fail("Task is already at the final phase (" + std::to_string(task.phase) + "/" +
                  std::to_string(task.total_phases) + ")");
    }
    task.phase += 1;
    task_store::append_task_event(task, "phase_completed",
                                  {{"phase", task.phase}, {"notes", notes}, {"actor", nullptr}});
    return {};
  }));
  return task_store::load_task(folder);
}

}  // namespace korvane::commands::tasks
