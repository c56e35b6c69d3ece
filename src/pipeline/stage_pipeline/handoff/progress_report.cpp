// The progress event and the commit request that follows it.
#include "pipeline/stage_pipeline/handoff/progress_report.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "git/sync/artifact_requests.h"
#include "store/task_store/state_file.h"

namespace korvane::stage_pipeline {

// Records the report in the update_state_json callback and requests the commit only after that
// call returns, because KORVANE_TRY leaves the function early on an error.
Result<void> record_progress_report(state::AppState& state, const std::filesystem::path& task_folder,
                                    std::string_view task_id, const ProgressReport& report) {
  KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& task) -> Result<void> {
    task.updated_at = now_iso8601();
    // The timestamp is copied from updated_at, set just before, so the event and the task carry
    // the same text; a second clock call could give a different one.
    task.events.push_back(nlohmann::json{{"description", report.description},
                                         {"percentage", report.percentage},
                                         {"phase", report.phase},
                                         {"timestamp", task.updated_at},
                                         {"type", "progress_report"}});
    return {};
  }));
  sync::request_task_artifact_commit(state, task_id, "update");
  return {};
}

}  // namespace korvane::stage_pipeline
