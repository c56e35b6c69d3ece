// The implementer offering the current phase for the builder's approval. The
// phase is always the stored one; the agent's own number (counted from 1) only
// records a drift when it disagrees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::stage_pipeline {

struct PhaseApprovalRequest {
  std::string phase_title;                  // without its "Phase N:" heading
  std::optional<std::int64_t> agent_phase;  // as the agent counts, from 1
};

struct PhaseApprovalAnswer {
  std::optional<std::uint32_t> armed_phase;  // the stored index now awaiting approval; none for a no-op
  std::string text;                          // the answer for the agent
};

// Refused for an autonomous task and when every phase is approved; a phase
// already awaiting approval is a no-op. The gates are asked again under the
// task's lock, since the worktree snapshot runs git without it.
Result<PhaseApprovalAnswer> request_phase_approval(state::AppState& state, const std::filesystem::path& task_folder,
                                                   std::string_view task_id, const PhaseApprovalRequest& request);

}  // namespace korvane::stage_pipeline
