// Commands on the architecture stage's results and the scope agent: record the
// builder's answers to the architect's decisions, throw the architecture
// results away, and type scope reclassifications into the scope agent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

// Stores `answers` in the intel only during the decisions pass ("pass" is
// "decisions"); otherwise succeeds and changes nothing.
Result<void> record_architecture_decisions(state::AppState& state, std::string_view task_id,
                                           const nlohmann::json& answers);

// Cuts the "## Architecture" section out of task.md, drops the intel, the
// stored content and approval, resets the stage state, and emits
// mcp:stage-content-updated with the next architecture revision.
Result<void> reset_architecture_intel(const platform::AppHandlePtr& app, state::AppState& state,
                                      std::string_view task_id);

// Types the reclassification instruction into the task's live scope-stage
// agent: true when one received it; with none, false and nothing typed. "No reclassifications to
// submit" when both lists are empty after trimming.
Result<bool> submit_scope_reclassifications(state::AppState& state, std::string_view task_id,
                                            std::vector<std::string> moved_in, std::vector<std::string> moved_out);

// The instruction text: the full-scope or the Intent Check variant.
std::string build_reclassification_prompt(const std::vector<std::string>& moved_in,
                                          const std::vector<std::string>& moved_out, bool full_scope);

}  // namespace korvane::commands::tasks
