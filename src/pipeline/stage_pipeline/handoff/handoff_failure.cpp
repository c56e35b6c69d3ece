// The hand-off failure record.
#include "pipeline/stage_pipeline/handoff/handoff_failure.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_events.h"
#include "store/task_store/task_folder.h"

namespace korvane::stage_pipeline {

std::string handoff_failure_text(std::string_view attempted_stage, std::string_view start_error) {
  std::string text(error_prefix::kStageHandoffFailed);
  text += " could not start ";
  text += attempted_stage;
  text += ": ";
  text += start_error;
  return text;
}

Result<std::string> record_handoff_failure(const std::filesystem::path& task_folder, std::string_view from_stage,
                                           std::string_view attempted_stage, std::string_view start_error) {
  // Stage, status and event change in one update of state.json. It comes before the task.md write,
  // so if that write fails the state is already back on `from_stage` and the caller gets the
  // document's error instead of the hand-off text.
  KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& state) -> Result<void> {
    const std::string now = now_iso8601();
    state.stage = std::string(from_stage);
    auto& from = task_store::stage_state_mut(state, from_stage);
    from.status = records::StageStatus::approved;
    // An approval time written earlier in the same hand-off is kept. Only a stage without one gets
    // `now`, the time the event carries too.
    if (!from.approved_at) from.approved_at = now;
    task_store::append_task_event(
        state, "stage_handoff_failed",
        {{"from", from_stage}, {"attempted_stage", attempted_stage}, {"error", start_error}, {"timestamp", now}});
    return {};
  }));
  // Brings task.md in line with the stage just stored; the failure text is answered only once both
  // agree.
  KORVANE_TRY(task_store::set_task_md_field(task_folder, from_stage));
  return handoff_failure_text(attempted_stage, start_error);
}

}  // namespace korvane::stage_pipeline
