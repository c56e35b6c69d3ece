// The classification written into state.json with the stages it skips.
#include "pipeline/stage_pipeline/stages/workflow_choice.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "records/task_state/workflow_classification.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::stages {
namespace {

bool listed(const std::vector<std::string>& stages, std::string_view stage) {
  for (const auto& name : stages)
    if (name == stage) return true;
  return false;
}

}  // namespace

// The approval tier, the two need flags, the event and the skips are all changed inside one
// update_state_json callback, so they reach state.json together.
Result<void> classify_workflow(const std::filesystem::path& task_folder, const WorkflowChoice& choice) {
  const auto& stages = choice.stages;
  KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& task) -> Result<void> {
    // Read once, so updated_at and the event's timestamp carry the same instant.
    const std::string now = now_iso8601();
    // Both flags come from the same list that drives the skips below, so a listed "design" is both
    // needed and left unskipped.
    task.needs_architecture = listed(stages, "architecture");
    task.needs_design = listed(stages, "design");
    task.workflow = records::WorkflowClassification{choice.tier, choice.template_name, stages,
                                                    std::string(records::kClassifiedByScopeAgent), choice.rationale};
    task.updated_at = now;
    task.events.push_back(nlohmann::json{{"type", "workflow_classified"},
                                         {"rationale", choice.rationale},
                                         {"stages", stages},
                                         {"template", choice.template_name},
                                         {"tier", choice.tier},
                                         {"timestamp", now}});
    for (const auto stage : task_store::kStageOrder) {
      // The current stage is spared even when the list omits it: with task.stage "scope" and a
      // list of just "implementation", "scope" keeps its status. The test comes before
      // stage_state_mut, so the entry of a listed or current stage is not touched at all.
      if (listed(stages, stage) || stage == task.stage) continue;
      auto& entry = task_store::stage_state_mut(task, stage);
      // An approved stage left off the list stays approved; any other status, in_progress
      // included, becomes skipped.
      if (entry.status != records::StageStatus::approved) entry.status = records::StageStatus::skipped;
    }
    return {};
  }));
  return {};
}

}  // namespace korvane::stages
