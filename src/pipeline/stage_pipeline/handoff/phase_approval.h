// Approving one implementation phase: commit the phase's work in the task
// worktree, record the approval, move to the next phase and start its
// implementer, or after the last phase hand the stage to the builder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::stage_pipeline {

// Starts the implementer of the next phase; answers its session id or the
// start error. Called only after the approval was written and only when the
// approved phase was not the last.
using NextPhaseStarter = std::function<Result<std::string>()>;

inline constexpr std::string_view kAllPhasesApprovedSummary = "All phases approved — implementation ready for review.";

// Committer e-mail when the builder's identity has none.
inline constexpr std::string_view kNoReplyCommitterEmail = "noreply@korvane.dev";

// Idempotent: a phase with a "phase_approved" event succeeds at once with no
// effect. Any other phase outside the plan is refused (check_phase_in_plan)
// with nothing written. Drift the implementer must resolve is recorded, reported as
// korvane:worktree-drift-recovered, and answers success with the phase still
// unapproved. A failed commit records "phase_commit_failed" and answers the
// git error text. The state lock is never held across git or the starter. A
// task with a worktree commits only in the one checked_task_worktree finds
// below `root` (the project root); its refusal is answered with nothing done.
Result<void> approve_phase(const std::filesystem::path& root, const std::filesystem::path& task_folder,
                           std::string_view task_id, std::uint32_t phase,
                           const std::optional<std::vector<std::int64_t>>& checked_indices,
                           const platform::AppHandlePtr& app, const NextPhaseStarter& start_next_phase);

// Refuses a phase index beyond the task's plan (a plan of `total_phases`; 0 is
// no phased plan): "Cannot approve phase {N}: the task's plan has {T} phase(s)"
// with N counted from 1, or "... the task's plan has no phases".
Result<void> check_phase_in_plan(std::uint32_t phase, std::uint32_t total_phases);

// A task event of `type` about phase index `phase` ("phase" an integer equal to it).
bool is_phase_event(const nlohmann::json& event, std::string_view type, std::uint32_t phase);

}  // namespace korvane::stage_pipeline
