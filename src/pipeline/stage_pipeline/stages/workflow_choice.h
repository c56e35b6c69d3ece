// The scope agent's classification of how much process a task needs. Stages
// left off the list are skipped, but never the task's current stage nor one
// already approved, so a reclassification cannot strand the running stage or
// undo an approval.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace korvane::stages {

struct WorkflowChoice {
  std::string tier;
  std::string template_name;
  std::vector<std::string> stages;  // stage names, checked by the caller
  std::string rationale;
};

// Under the task's lock: the classification (by the scope agent), the
// architecture and design needs, a "workflow_classified" event and the skips.
Result<void> classify_workflow(const std::filesystem::path& task_folder, const WorkflowChoice& choice);

}  // namespace korvane::stages
