// One amendment of a task's phase plan: a phase added, replaced or removed,
// the plan renumbered, the outcomes rebuilt, task.md validated and rewritten,
// and the state's phase pointer and events kept true to what was approved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"
#include "pipeline/stage_pipeline/handoff/phase_plan.h"

namespace korvane::stage_pipeline {

struct PlanAmendment {
  PlanOperation operation = PlanOperation::add;
  std::uint32_t phase_number = 1;  // from 1
  std::optional<std::string> phase_content;
  std::string rationale;
  std::string builder_request_quote;
  std::optional<std::string> phase_outcome;
};

struct AmendedPlan {
  std::uint32_t total_phases = 0;
  std::string body;  // task.md's body as written
};

// Refusals leave both files as they were; a task another desktop owns is
// refused before task.md is touched. Both files change under the task's lock.
Result<AmendedPlan> apply_phase_plan_amendment(const std::filesystem::path& task_folder, const PlanAmendment& amendment,
                                               const worktree::GitTimeLimits& limits);

}  // namespace korvane::stage_pipeline
