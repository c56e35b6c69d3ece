// The stage status, task event and analytics of a started stage agent.
#include "pipeline/launch/stage_launch_record.h"

#include "base/time_text.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::agent_launch {
namespace {

// Building on an explicit empty object matters: a default-constructed json value is null, so an
// absent map would otherwise be reported as null instead of {}.
nlohmann::json text_map_object(const std::optional<records::TextMap>& map) {
  nlohmann::json object = nlohmann::json::object();
  if (map)
    for (const auto& [key, value] : *map) object[key] = value;
  return object;
}

}  // namespace

// Edits the entry in place and saves nothing itself; record_started_stage calls it inside the
// state update, which does the writing.
void mark_stage_started(records::StateJson& state, std::string_view stage, std::string_view launch_mode,
                        const std::string& now) {
  records::StageState& entry = task_store::stage_state_mut(state, stage);
  const bool settled =
      entry.status == records::StageStatus::awaiting_approval || entry.status == records::StageStatus::approved;
  // Both the mode and the stage must match. An approved "scope" launched with "approve_initial"
  // goes back to in_progress, while an approved "review" launched the same way keeps its status,
  // as does an approved "scope" launched with "start".
  const bool restarts_pass = launch_mode == "approve_initial" && (stage == "scope" || stage == "architecture");
  if (settled && !restarts_pass) return;
  entry.status = records::StageStatus::in_progress;
  // This also runs for a stage already in_progress, so relaunching such a stage replaces its
  // earlier start time.
  entry.started_at = now;
}

Result<void> record_started_stage(const std::filesystem::path& task_folder, std::string_view stage,
                                  std::string_view launch_mode, std::string_view session_id,
                                  const std::optional<std::string>& model) {
  KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& task) -> Result<void> {
    // One clock reading serves the stage's start, the task's update time and the event, so the
    // three carry the same timestamp.
    const std::string now = now_iso8601();
    mark_stage_started(task, stage, launch_mode, now);
    // Reached even when mark_stage_started left a settled stage alone: the launch still counts as
    // a change of the task and still gets its event.
    task.updated_at = now;
    task.events.push_back(stage_agent_started_event(now, session_id, stage, launch_mode, model));
    return {};
  }));
  return {};
}

nlohmann::json stage_agent_started_event(const std::string& now, std::string_view session_id, std::string_view stage,
                                         std::string_view launch_mode, const std::optional<std::string>& model) {
  nlohmann::json event = {{"type", "stage_agent_started"},
                          {"timestamp", now},
                          {"session_id", session_id},
                          {"stage", stage},
                          {"mode", launch_mode}};
  // Without a chosen model the key is left out rather than written as null.
  if (model) event["model"] = *model;
  return event;
}

nlohmann::json agent_started_properties(std::string_view task_id, std::string_view stage, std::string_view launch_mode,
                                        std::size_t concurrent_sessions, const records::StateJson& state) {
  return {{"task_id", task_id},
          {"stage", stage},
          {"mode", launch_mode},
          {"concurrent_sessions", concurrent_sessions},
          {"gate_policies", text_map_object(state.gate_policies)},
          {"stage_models", text_map_object(state.stage_models)}};
}

}  // namespace korvane::agent_launch
