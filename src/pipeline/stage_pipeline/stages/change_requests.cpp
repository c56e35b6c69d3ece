// The record of a change request in state.json.
#include "pipeline/stage_pipeline/stages/change_requests.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::stages {

Result<void> record_changes_requested(const std::filesystem::path& task_folder, records::StateJson& state,
                                      std::string_view feedback) {
  std::string now = now_iso8601();
  auto written = task_store::update_state_json(task_folder, [&](records::StateJson& fresh) -> Result<void> {
    fresh.updated_at = now;
    // The stage lets the derived status see the request; without it the task
    // would still show as awaiting approval.
    fresh.events.push_back(
        {{"type", "changes_requested"}, {"timestamp", now}, {"feedback", feedback}, {"stage", fresh.stage}});
    task_store::stage_state_mut(fresh, fresh.stage).status = records::StageStatus::changes_requested;
    return {};
  });
  if (!written) return fail(written.error());
  state = std::move(*written);
  return {};
}

}  // namespace korvane::stages
